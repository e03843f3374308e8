# SPDX-License-Identifier: MIT
# 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64).
# Programs are linked statically, so they need no MinGW DLLs beside them;
# they run under wine (Debian's wine, with wine64).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere; the cross libraries' root is added to it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX thread model: std::mutex and std::thread exist (GoogleTest needs
# them); the win32 model has neither.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(GRADOVERT_MINGW_ROOT /usr/x86_64-w64-mingw32)
list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOVERT_MINGW_ROOT})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
