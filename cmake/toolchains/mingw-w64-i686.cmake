# SPDX-License-Identifier: MIT
# 32-bit Windows with Debian's MinGW-w64 cross compiler.
# Programs are linked statically, so they need no MinGW DLLs beside them;
# they run under wine (Debian's wine, with wine32).
#   cmake -S . -B build-NAME -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The compiler (.ci/targets.txt) is the -posix one: its thread model has
# std::mutex and std::thread (GoogleTest needs them), the win32 model neither.
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
set(CMAKE_RC_COMPILER ${GRADOVERT_TARGET_TRIPLE}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
