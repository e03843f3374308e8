# SPDX-License-Identifier: MIT
# 32-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-i686).
# Programs are linked statically, so they need no MinGW DLLs beside them;
# they run under wine (Debian's wine, with wine32).
#   cmake -S . -B build-NAME -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The POSIX thread model: std::mutex and std::thread exist (GoogleTest needs
# them); the win32 model has neither.
set(GRADOVERT_CROSS_PREFIX i686-w64-mingw32-)
set(GRADOVERT_CROSS_SUFFIX -posix)
set(GRADOVERT_TARGET_ROOT /usr/i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
