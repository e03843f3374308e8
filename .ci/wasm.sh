#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# WebAssembly (wasm32) with Debian's Emscripten, run under node: long double
# is binary128 there, so the software working arithmetic is picked; then
# GoogleTest built for the target, the program, and every test but the scans
# of every argument (unit tests, the sample digest, the end-to-end cases, the
# hostile-input and pseudo-terminal suites) through node and the build
# folder's gradovert launcher. Run from anywhere: bash .ci/wasm.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=$(nproc)
toolchain=$repo/cmake/toolchains/wasm32-emscripten.cmake

source .ci/lib.sh
source .ci/install.sh
want cmake cmake
want python3 python3
want googletest /usr/src/googletest/CMakeLists.txt
want_emscripten
install_wanted --no-install-recommends

echo "== wasm32: working arithmetic"
NODE_PATH=/usr/share/nodejs check_working_arithmetic em++ 113 SoftwareExtended

echo "== wasm32: GoogleTest for the target"
build_gtest cmake/toolchains/wasm32-emscripten.cmake build-wasm-gtest -Dgtest_disable_pthreads=ON

echo "== wasm32: build"
cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$repo/build-wasm-gtest/prefix" -DGRADOVERT_TESTS=ON -DGRADOVERT_WERROR=ON >/dev/null
cmake --build build-wasm -j"$jobs" >/dev/null

echo "== wasm32: tests under node (all but the scans of every argument)"
ctest --test-dir build-wasm --output-on-failure --no-tests=error -j"$jobs" -LE exhaustive
