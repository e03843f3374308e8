# SPDX-License-Identifier: MIT
# 32-bit x86 Linux with Debian's cross compiler.
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
# The programs run natively, on the real x87, through the cross libraries' own
# loader: no 32-bit libraries are needed on the host (and g++-multilib, which
# conflicts with the cross compilers, is not used).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${GRADOVERT_TARGET_ROOT}/lib/ld-linux.so.2;--library-path;${GRADOVERT_TARGET_ROOT}/lib)
