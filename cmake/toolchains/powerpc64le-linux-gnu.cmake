# SPDX-License-Identifier: MIT
# 64-bit little-endian POWER Linux with Debian's cross compiler; the
# programs run under qemu-user, with Debian's cross libraries as their root.
#   cmake -S . -B build-NAME -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/powerpc64le-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le;-L;${GRADOVERT_TARGET_ROOT})
