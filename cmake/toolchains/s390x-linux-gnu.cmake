# SPDX-License-Identifier: MIT
# IBM Z Linux (s390x, big-endian) with Debian's cross compiler (g++-s390x-linux-gnu); the
# programs run under qemu-user, with Debian's cross libraries as their root.
#   cmake -S . -B build-NAME -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(GRADOVERT_CROSS_PREFIX s390x-linux-gnu-)
set(GRADOVERT_CROSS_SUFFIX "")
set(GRADOVERT_TARGET_ROOT /usr/s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x;-L;${GRADOVERT_TARGET_ROOT})
