# SPDX-License-Identifier: MIT
# 64-bit RISC-V Linux with Debian's cross compiler (g++-riscv64-linux-gnu); the
# programs run under qemu-user, with Debian's cross libraries as their root.
#   cmake -S . -B build-NAME -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/riscv64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(GRADOVERT_CROSS_PREFIX riscv64-linux-gnu-)
set(GRADOVERT_CROSS_SUFFIX "")
set(GRADOVERT_TARGET_ROOT /usr/riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64;-L;${GRADOVERT_TARGET_ROOT})
