# SPDX-License-Identifier: MIT
# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu).
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
# The programs run natively, on the real x87, through the cross libraries' own
# loader: no 32-bit libraries are needed on the host (and g++-multilib, which
# conflicts with the cross compilers, is not used).
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere (GoogleTest, say); the cross libraries' root is added to it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(GRADOVERT_TARGET_ROOT /usr/i686-linux-gnu)
list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOVERT_TARGET_ROOT})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and gtest_discover_tests) run through the target's loader.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${GRADOVERT_TARGET_ROOT}/lib/ld-linux.so.2;--library-path;${GRADOVERT_TARGET_ROOT}/lib)
