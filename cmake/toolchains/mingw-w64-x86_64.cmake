# SPDX-License-Identifier: MIT
# 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64).
# Programs are linked statically, so they need no MinGW DLLs beside them;
# they run under wine (Debian's wine, with wine64).
#   cmake -S . -B build-NAME -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The POSIX thread model: std::mutex and std::thread exist (GoogleTest needs
# them); the win32 model has neither.
set(GRADOVERT_CROSS_PREFIX x86_64-w64-mingw32-)
set(GRADOVERT_CROSS_SUFFIX -posix)
set(GRADOVERT_TARGET_ROOT /usr/x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
