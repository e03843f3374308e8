#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang++ with LLVM's C++ library (libc++) on x86-64 Linux. First the
# README's build command as someone with Debian's libgtest-dev (built for
# GNU's library) types it with libc++ chosen the usual way: the tests are
# left out, with one message saying why, and the program is built and
# works. Then GoogleTest built from Debian's sources for libc++, the
# program, the unit tests, the end-to-end cases and the sample digest: the
# same bytes as with GNU's library. Run from anywhere: bash .ci/libcxx.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=$(nproc)

source .ci/lib.sh
source .ci/install.sh
want cmake cmake
want clang clang++
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want googletest /usr/src/googletest/CMakeLists.txt
want libgtest-dev /usr/include/gtest/gtest.h
want libc++-14-dev /usr/lib/llvm-14/include/c++/v1/charconv
want libc++abi-14-dev /usr/lib/llvm-14/lib/libc++abi.so
install_wanted --no-install-recommends

export CC=clang CXX=clang++ CXXFLAGS=-stdlib=libc++ LDFLAGS=-stdlib=libc++

echo "== libc++: the README's build command, with Debian's GoogleTest (built for GNU's library)"
rm -rf build-x
if ! { cmake -S . -B build-x && cmake --build build-x -j"$jobs"; } >build-x.log 2>&1; then
  cat build-x.log
  echo "the README's build command fails with libc++" >&2
  exit 1
fi
grep -c 'The tests are not built' build-x.log | grep -qx 1 ||
  { cat build-x.log; echo "the configure does not say once why the tests are left out" >&2; exit 1; }
grep 'The tests are not built' build-x.log
[ ! -e build-x/tests ] || { echo "build-x has tests that cannot link" >&2; exit 1; }
python3 tests/e2e/run_cases.py tests/e2e/cases -- build-x/gradovert
rm -f build-x.log

echo "== libc++: GoogleTest for it"
build_gtest "" build-libcxx-gtest

echo "== libc++: build"
cmake -S . -B build-libcxx -DGRADOVERT_TESTS=ON -DGRADOVERT_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$repo/build-libcxx-gtest/prefix" >/dev/null
cmake --build build-libcxx -j"$jobs" >/dev/null
# The program must really be linked with libc++, not GNU's library.
if ! objdump -p build-libcxx/gradovert | grep -q 'NEEDED.*libc++'; then
  echo "build-libcxx/gradovert is not linked with libc++" >&2
  exit 1
fi

echo "== libc++: unit tests, end-to-end cases, sample digest"
ctest --test-dir build-libcxx --output-on-failure --no-tests=error -j"$jobs" -L 'unit|e2e'
