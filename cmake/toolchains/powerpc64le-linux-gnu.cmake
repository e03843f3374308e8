# SPDX-License-Identifier: MIT
# 64-bit little-endian POWER Linux with Debian's cross compiler (g++-powerpc64le-linux-gnu); the
# programs run under qemu-user, with Debian's cross libraries as their root.
#   cmake -S . -B build-NAME -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/powerpc64le-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(GRADOVERT_CROSS_PREFIX powerpc64le-linux-gnu-)
set(GRADOVERT_CROSS_SUFFIX "")
set(GRADOVERT_TARGET_ROOT /usr/powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le;-L;${GRADOVERT_TARGET_ROOT})
