#!/usr/bin/env bash
# Cross builds, run under emulation, with the same expected bytes:
#   64-bit ARM Linux under qemu-user: long double has 113 bits there, so the
#     software working arithmetic is picked; unit and end-to-end tests.
#   64-bit Windows (MinGW-w64) under wine: long double is the x87 format, so
#     the hardware arithmetic is picked and the start-up control word matters;
#     unit tests and the end-to-end cases with CR LF line ends.
# Run from anywhere: bash .ci/cross.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=$(nproc)

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v python3 >/dev/null || need+=(python3)
[ -e /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
if [ ${#need[@]} -gt 0 ]; then
  echo "== installing: ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# GoogleTest from Debian's sources, built and installed for one target.
build_gtest() { # TOOLCHAIN DIR
  cmake -S /usr/src/googletest -B "$2" -DCMAKE_TOOLCHAIN_FILE="$repo/$1" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$repo/$2/prefix" >/dev/null
  cmake --build "$2" -j"$jobs" >/dev/null
  cmake --install "$2" >/dev/null
}

# Which working arithmetic the target compiler's own headers make the program
# pick: compiled only, nothing runs.
check_working_arithmetic() { # COMPILER LDBL_MANT_DIG ARITHMETIC
  printf '%s\n' '#include <cfloat>' '#include <type_traits>' \
    '#include "conversion/working_precision.h"' \
    "static_assert(LDBL_MANT_DIG == $2, \"long double of another width\");" \
    "static_assert(std::is_same<WorkingArithmetic, $3>::value, \"other arithmetic\");" |
    "$1" -std=c++17 -fsyntax-only -I src -x c++ -
  echo "long double has $2 significand bits: $3 is used"
}

echo "== aarch64: working arithmetic"
check_working_arithmetic aarch64-linux-gnu-g++ 113 SoftwareExtended

echo "== aarch64: GoogleTest for the target"
build_gtest cmake/toolchains/aarch64-linux-gnu.cmake build-aarch64-gtest

echo "== aarch64: build"
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_FIND_ROOT_PATH="$repo/build-aarch64-gtest/prefix" -DGRADOVERT_WERROR=ON
cmake --build build-aarch64 -j"$jobs"

echo "== aarch64: unit and end-to-end tests under qemu-aarch64"
ctest --test-dir build-aarch64 --output-on-failure -j"$jobs"

echo "== Windows: working arithmetic"
check_working_arithmetic x86_64-w64-mingw32-g++-posix 64 HardwareExtended

echo "== Windows: GoogleTest for the target"
build_gtest cmake/toolchains/mingw-w64-x86_64.cmake build-mingw-gtest

echo "== Windows: build (static, no DLLs needed)"
cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_FIND_ROOT_PATH="$repo/build-mingw-gtest/prefix" -DGRADOVERT_WERROR=ON
cmake --build build-mingw -j"$jobs"

# A fresh wine prefix of our own, without a display (no Mono, no Gecko), and
# one wine server kept for all the runs; both go at the end.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
end_wine() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap end_wine EXIT
echo "== Windows: wine prefix"
wineserver -p
wineboot -i </dev/null >/dev/null 2>&1

echo "== Windows: unit tests under wine"
ctest --test-dir build-mingw --output-on-failure -j"$jobs" -L unit

echo "== Windows: end-to-end cases under wine (CR LF line ends)"
python3 tests/e2e/run_cases.py --crlf tests/e2e/cases -- wine build-mingw/gradovert.exe

echo "== Windows: through pipes under wine: the prompt before any input, a long run"
python3 tests/e2e/pipe_test.py --crlf -- wine build-mingw/gradovert.exe
