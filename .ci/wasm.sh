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

source .ci/install.sh
want cmake cmake
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want googletest /usr/src/googletest/CMakeLists.txt
want_emscripten
install_wanted --no-install-recommends

echo "== wasm32: working arithmetic"
printf '%s\n' '#include <cfloat>' '#include <type_traits>' \
  '#include "conversion/working_precision.h"' \
  'static_assert(LDBL_MANT_DIG == 113, "long double is not binary128");' \
  'static_assert(std::is_same<gradovert::WorkingArithmetic, gradovert::SoftwareExtended>::value, "other arithmetic");' |
  NODE_PATH=/usr/share/nodejs em++ -std=c++17 -fsyntax-only -I src -x c++ -
echo "long double has 113 significand bits: SoftwareExtended is used"

echo "== wasm32: GoogleTest for the target"
cmake -S /usr/src/googletest -B build-wasm-gtest -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON \
  -DCMAKE_INSTALL_PREFIX="$repo/build-wasm-gtest/prefix" >/dev/null
cmake --build build-wasm-gtest -j"$jobs" >/dev/null
cmake --install build-wasm-gtest >/dev/null

echo "== wasm32: build"
cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$repo/build-wasm-gtest/prefix" -DGRADOVERT_TESTS=ON -DGRADOVERT_WERROR=ON >/dev/null
cmake --build build-wasm -j"$jobs" >/dev/null

echo "== wasm32: tests under node (all but the scans of every argument)"
ctest --test-dir build-wasm --output-on-failure --no-tests=error -j"$jobs" -LE exhaustive
