# SPDX-License-Identifier: MIT
# 32-bit ARM Linux (hard float) with Debian's cross compiler; the
# programs run under qemu-user, with Debian's cross libraries as their root.
#   cmake -S . -B build-NAME -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${GRADOVERT_TARGET_ROOT})
