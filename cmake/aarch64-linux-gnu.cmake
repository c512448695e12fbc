# Cross build for Linux on 64-bit ARM (a Raspberry Pi 3 or later with a 64-bit system), with
# Debian's cross compilers (g++-aarch64-linux-gnu). Programs built here run on this machine
# under qemu-user (qemu-aarch64): ctest runs the tests through it, and GoogleTest lists them
# through it. Link statically (QLM_STATIC), as the preset arm64 does, so that the emulator
# needs no target libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)  # GoogleTest, built from source here, wants C too
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers of the target only; programs (pkg-config among them) of this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QLM_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(QLM_QEMU_AARCH64)
  # -L: where a dynamically linked program would find its loader and libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QLM_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
