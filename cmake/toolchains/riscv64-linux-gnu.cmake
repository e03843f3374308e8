# SPDX-License-Identifier: MIT
# 64-bit RISC-V Linux with Debian's cross compiler (g++-riscv64-linux-gnu); the
# programs run under qemu-user, with Debian's cross libraries as their root.
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/riscv64-linux-gnu.cmake
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere (GoogleTest, say); the cross libraries' root is added to it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)

set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)

set(GRADOVERT_TARGET_ROOT /usr/riscv64-linux-gnu)
list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOVERT_TARGET_ROOT})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and gtest_discover_tests) run through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64;-L;${GRADOVERT_TARGET_ROOT})
