# SPDX-License-Identifier: MIT
# 64-bit IBM Z Linux (big-endian) with Debian's cross compiler (g++-s390x-linux-gnu); the
# programs run under qemu-user, with Debian's cross libraries as their root.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere (GoogleTest, say); the cross libraries' root is added to it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(GRADOVERT_TARGET_ROOT /usr/s390x-linux-gnu)
list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOVERT_TARGET_ROOT})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and gtest_discover_tests) run through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x;-L;${GRADOVERT_TARGET_ROOT})
