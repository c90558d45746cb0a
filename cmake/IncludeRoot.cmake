# fw_include_root(<target> <base> <path>...): makes each <path> (a folder or a file under <base>)
# includable as "<path>" by <target> and by whatever links it, and by nothing else. Each target has
# an include root of its own in the build tree that holds links to its own folders or files only,
# so a layer cannot include a header of a library it does not link.
function(fw_include_root target base)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  foreach(path IN LISTS ARGN)
    get_filename_component(parent "${root}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    set(link "${root}/${path}")
    # A link left by an earlier configure may point elsewhere (the checkout was moved or copied)
    # or nowhere: it is made again, so that the build never reads another tree's headers.
    if(IS_SYMLINK "${link}")
      file(READ_SYMLINK "${link}" points_to)
      if(NOT points_to STREQUAL "${base}/${path}")
        file(REMOVE "${link}")
      endif()
    elseif(EXISTS "${link}")
      message(FATAL_ERROR "${link} should be a link to ${base}/${path}: remove it and configure again")
    endif()
    if(NOT IS_SYMLINK "${link}")
      file(CREATE_LINK "${base}/${path}" "${link}" SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()

# The framework's libraries: <path> is a folder or file under src/platform.
function(fw_platform_include_root target)
  fw_include_root(${target} "${PROJECT_SOURCE_DIR}/src/platform" ${ARGN})
endfunction()

# fw_use_headers(<target> <library>...): <target> includes the headers of each <library>, and of
# the libraries those link, without linking their code: for code built into a module that takes
# the framework from the program that loads it (ProgramModule.cmake).
function(fw_use_headers target)
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  foreach(library IN LISTS ARGN)
    target_include_directories(${target} ${scope} $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()
