# SPDX-License-Identifier: MIT
# 32-bit ARM Linux (hard float) with Debian's cross compiler (g++-arm-linux-gnueabihf); the
# programs run under qemu-user, with Debian's cross libraries as their root.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere (GoogleTest, say); the cross libraries' root is added to it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(GRADOVERT_TARGET_ROOT /usr/arm-linux-gnueabihf)
list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOVERT_TARGET_ROOT})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and gtest_discover_tests) run through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${GRADOVERT_TARGET_ROOT})
