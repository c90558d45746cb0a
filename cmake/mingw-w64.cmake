# Cross build for 64-bit Windows with MinGW-w64 on Debian; the programs run under Wine.
# Usage: cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# (the tests build GoogleTest from /usr/src/googletest, Debian's googletest package; without it the
# build goes on without tests)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARROWBY_MINGW_TRIPLET x86_64-w64-mingw32)
# The -posix variants: std::thread and friends, which GoogleTest uses, need the POSIX thread model.
set(CMAKE_C_COMPILER ${TARROWBY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARROWBY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARROWBY_MINGW_TRIPLET}-windres)

# Link the C and C++ run-time libraries and winpthread in, so no DLL has to travel with an .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries and headers come from the MinGW-w64 tree, programs from the host.
get_filename_component(_tarrowby_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_tarrowby_host_headers "${CMAKE_BINARY_DIR}/mingw-host-packages")
set(CMAKE_FIND_ROOT_PATH /usr/${TARROWBY_MINGW_TRIPLET} "${_tarrowby_host_headers}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# nlohmann-json is header-only, so the host's package serves this build too. Its headers are
# offered through a small tree of links that holds them and nothing else: putting the host's
# /usr/include on the cross compiler's path would let glibc headers shadow MinGW's. The package
# file, seen through the link, places its headers beside it, in that tree.
if(EXISTS /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake AND EXISTS /usr/include/nlohmann)
  file(MAKE_DIRECTORY "${_tarrowby_host_headers}/usr/share/cmake" "${_tarrowby_host_headers}/usr/include")
  if(NOT EXISTS "${_tarrowby_host_headers}/usr/share/cmake/nlohmann_json")
    file(CREATE_LINK /usr/share/cmake/nlohmann_json "${_tarrowby_host_headers}/usr/share/cmake/nlohmann_json" SYMBOLIC)
  endif()
  if(NOT EXISTS "${_tarrowby_host_headers}/usr/include/nlohmann")
    file(CREATE_LINK /usr/include/nlohmann "${_tarrowby_host_headers}/usr/include/nlohmann" SYMBOLIC)
  endif()
endif()

# CTest runs the Windows programs under Wine, in a prefix of the build tree's own, bounded in time.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_tarrowby_root}/scripts/wine-run;--prefix=${CMAKE_BINARY_DIR}/wine")
