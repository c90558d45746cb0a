# A cross build for tests/build/CrossBuild.cmake: Linux on this machine's processor, with this
# machine's compilers and libraries, but its programs linked for a dynamic loader that does not
# exist, so that none of them runs here, as none of a real cross build's would. A tool the build
# runs must therefore come from the build machine's own compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_HOST_SYSTEM_PROCESSOR})
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamic-linker=/nonexistent/ld-target.so")
