# The tools that the build runs (tools/), built for the build machine: as part of this build where
# it builds for the machine it runs on, else as a project of their own configured without the
# toolchain file, which therefore gets the build machine's compiler and libraries. Either way the
# target IconPixels names the tool, for `$<TARGET_FILE:IconPixels>` in custom commands.
if(NOT CMAKE_CROSSCOMPILING)
  add_subdirectory(tools)
  return()
endif()

include(ExternalProject)
set(host_tools_dir "${CMAKE_BINARY_DIR}/host-tools")
ExternalProject_Add(host_tools
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools"
  BINARY_DIR "${host_tools_dir}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTARROWBY_WERROR=${TARROWBY_WERROR}
  # Built on every build of this tree, as a change to a tool's source must reach it; an unchanged
  # tool costs one look at its own build.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${host_tools_dir}/IconPixels"
  INSTALL_COMMAND "")
add_executable(IconPixels IMPORTED GLOBAL)
set_target_properties(IconPixels PROPERTIES IMPORTED_LOCATION "${host_tools_dir}/IconPixels")
add_dependencies(IconPixels host_tools)
