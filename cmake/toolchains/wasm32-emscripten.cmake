# SPDX-License-Identifier: MIT
# WebAssembly (wasm32) with Debian's Emscripten (emscripten), run under node.
#   cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/wasm32-emscripten.cmake
# The program is gradovert.js with gradovert.wasm; the build folder's
# `gradovert` starts it under node like the native program. Test programs
# (and gtest_discover_tests) run under node, the emulator here.
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere (GoogleTest, say).
if(CMAKE_VERSION VERSION_LESS 3.21)
  message(FATAL_ERROR "The WebAssembly build needs CMake 3.21 or later (linker launchers)")
endif()

# Node 18 and later have fetch, with which Emscripten's loader would take
# the .wasm file's path for a URL and fail: node loads it from the disk
# without it. (Set before Emscripten's own file, which would pick plain node.)
find_program(GRADOVERT_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GRADOVERT_NODE};--no-experimental-fetch)

set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
if(NOT EMSCRIPTEN_ROOT_PATH AND EXISTS /usr/share/emscripten/emcc.py)
  set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten)
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

# em++ runs its JavaScript optimiser under node, which needs acorn: Debian's
# node-acorn is in /usr/share/nodejs. Set for the checks made while
# configuring and, through the launchers, for every compile and link.
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
