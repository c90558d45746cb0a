# A cross build (cross-linux.cmake) configures and builds the program's icon, which a tool of the
# build machine decodes at build time; the target's own programs cannot run here.
#   cmake -DSOURCE=<source tree> -DWORK=<scratch folder> -P CrossBuild.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

run("configuring the cross build"
    ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}" -DCMAKE_BUILD_TYPE=Release -DTARROWBY_TESTS=OFF
    "-DCMAKE_TOOLCHAIN_FILE=${SOURCE}/tests/build/cross-linux.cmake")
run("building the program's icon in the cross build"
    ${CMAKE_COMMAND} --build "${WORK}" --target program_icon -j2)

# The toolchain's programs cannot run here: the icon was decoded by a tool of the build machine.
file(WRITE "${WORK}/probe.cpp" "int main() { return 0; }\n")
run("linking a program for the target"
    g++ -Wl,--dynamic-linker=/nonexistent/ld-target.so "${WORK}/probe.cpp" -o "${WORK}/probe")
execute_process(COMMAND "${WORK}/probe" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "a program of the cross build's toolchain runs here: the test shows nothing")
endif()
if(NOT EXISTS "${WORK}/src/app/embedded/ProgramIcon.cpp" OR NOT EXISTS "${WORK}/host-tools/IconPixels")
  message(FATAL_ERROR "the icon was not decoded by the host tool")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "OK: the cross build configured and decoded the icon with a tool built for this machine")
