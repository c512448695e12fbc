# Cross-builds the Windows console program on Debian with mingw-w64 (g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The result, build-windows/qlmtovel.exe, is linked statically (the C++ run time, libgcc and
# winpthreads inside it), so the one file runs on a Windows machine with nothing installed.
# The tests built beside it run under wine when wine64 is there (Debian wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QLM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QLM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QLM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QLM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QLM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the Windows test programs through wine.
find_program(QLM_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(QLM_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QLM_WINE64})
endif()
