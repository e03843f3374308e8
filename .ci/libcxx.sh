#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang++ with LLVM's C++ library (libc++) on x86-64 Linux: GoogleTest built
# from Debian's sources for it, then the program, the unit tests, the
# end-to-end cases and the sample digest. The same bytes as with GNU's
# library. Run from anywhere: bash .ci/libcxx.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=$(nproc)

source .ci/install.sh
want cmake cmake
want clang clang++
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want googletest /usr/src/googletest/CMakeLists.txt
want libc++-14-dev /usr/lib/llvm-14/include/c++/v1/charconv
want libc++abi-14-dev /usr/lib/llvm-14/lib/libc++abi.so
install_wanted --no-install-recommends

export CC=clang CXX=clang++ CXXFLAGS=-stdlib=libc++ LDFLAGS=-stdlib=libc++

echo "== libc++: GoogleTest for it"
cmake -S /usr/src/googletest -B build-libcxx-gtest -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
  -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$repo/build-libcxx-gtest/prefix" >/dev/null
cmake --build build-libcxx-gtest -j"$jobs" >/dev/null
cmake --install build-libcxx-gtest >/dev/null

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
