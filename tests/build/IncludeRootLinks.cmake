# An include root's link follows its folder: made again when an earlier configure left it pointing
# at another tree (a checkout that was moved or copied) or at nothing.
#   cmake -DSOURCE=<source tree> -DWORK=<scratch folder> -P IncludeRootLinks.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
foreach(tree old new newer)
  file(WRITE "${WORK}/${tree}/layer/Layer.h" "// ${tree}\n")
endforeach()
file(WRITE "${WORK}/project/CMakeLists.txt" "cmake_minimum_required(VERSION 3.20)
project(IncludeRootLinks NONE)
include(\"${SOURCE}/cmake/IncludeRoot.cmake\")
add_library(layer INTERFACE)
fw_include_root(layer \"\${TREE}\" layer)
")

# Configures the project for the sources in `tree` and checks where the layer's link points.
function(configure_for tree)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK}/project" -B "${WORK}/build" "-DTREE=${WORK}/${tree}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring for ${tree} failed:\n${output}")
  endif()
  file(READ_SYMLINK "${WORK}/build/include/layer/layer" points_to)
  if(NOT points_to STREQUAL "${WORK}/${tree}/layer")
    message(FATAL_ERROR "configured for ${tree}, the include root points at ${points_to}")
  endif()
endfunction()

configure_for(old)
configure_for(new)     # the sources moved: the link pointed at the old tree
file(REMOVE_RECURSE "${WORK}/new")
configure_for(newer)   # and again, from a link that points at nothing
file(REMOVE_RECURSE "${WORK}")
