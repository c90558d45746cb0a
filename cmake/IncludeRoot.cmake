# fw_include_root(<target> <base> <path>...): makes each <path> (a folder or a file under <base>)
# includable as "<path>" by <target> and by whatever links it, and by nothing else. Each target has
# an include root of its own in the build tree that holds links to its own folders or files only,
# so a layer cannot include a header of a library it does not link.
function(fw_include_root target base)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  foreach(path IN LISTS ARGN)
    get_filename_component(parent "${root}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT EXISTS "${root}/${path}" AND NOT IS_SYMLINK "${root}/${path}")
      file(CREATE_LINK "${base}/${path}" "${root}/${path}" SYMBOLIC)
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
