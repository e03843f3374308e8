# SPDX-License-Identifier: MIT
# 32-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-i686).
# Programs are linked statically, so they need no MinGW DLLs beside them;
# they run under wine (Debian's wine, with wine32).
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere; the cross libraries' root is added to it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The POSIX thread model: std::mutex and std::thread exist (GoogleTest needs
# them); the win32 model has neither.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(GRADOVERT_MINGW_ROOT /usr/i686-w64-mingw32)
list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOVERT_MINGW_ROOT})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
