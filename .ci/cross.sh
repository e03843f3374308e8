#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross builds, run under emulation, with the same expected output, CR LF
# line ends on Windows (docs/platforms.md has the table):
#   32-bit x86 Linux, natively through its loader: the x87 arithmetic; every
#     test, and the exhaustive scan.
#   64-bit and 32-bit ARM, POWER, s390x and RISC-V Linux under qemu-user: long
#     double has no 64-bit significand there, so the software working
#     arithmetic is picked; unit and end-to-end tests, the sample digest, and
#     the digest of every argument where there are processors enough for it
#     (CROSS_FULL_DIGEST below).
#   64-bit Windows (MinGW-w64) under wine: long double is the x87 format, so
#     the hardware arithmetic is picked and the start-up control word matters;
#     unit tests and the pipe test with CR LF line ends (the end-to-end cases
#     run under wine with the release's zips, .ci/release.sh).
#   32-bit Windows (MinGW-w64 i686): built only (the release runs its zip).
# Run from anywhere: bash .ci/cross.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=$(nproc)

source .ci/lib.sh
source .ci/install.sh
want cmake cmake
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want googletest /usr/src/googletest/CMakeLists.txt
want_cross_toolchains
install_wanted --no-install-recommends

# CROSS_FULL_DIGEST="aarch64 armhf ..." picks the emulated targets that also
# compute the digest of every argument (label exhaustive), "" none. Under
# qemu each takes 1 to 2 minutes on 13 processors but 6 to 12 on two, so by
# default all five run when this process may use 8 processors or more, and
# none below that: they are then run by hand (CONTRIBUTING.md). The x86-64
# and i686 scans of every argument and every sample digest always run.
all_emulated="aarch64 riscv64 ppc64le s390x armhf"
usable=$(nproc)
if [ -n "${CROSS_FULL_DIGEST+set}" ]; then
  full_digest=$CROSS_FULL_DIGEST
elif [ "$usable" -ge 8 ]; then
  full_digest=$all_emulated
else
  full_digest=
fi
left_out=
for name in $all_emulated; do
  [[ " $full_digest " == *" $name "* ]] || left_out+=" $name"
done
if [ -n "$left_out" ]; then
  why="only $usable processors usable, all run from 8 on"
  [ -z "${CROSS_FULL_DIGEST+set}" ] || why="CROSS_FULL_DIGEST=\"$CROSS_FULL_DIGEST\""
  note="the digest of every argument under qemu on:$left_out ($why);"
  note+=" by hand: CROSS_FULL_DIGEST=\"$all_emulated\" bash .ci/cross.sh"
  echo "-- left out: $note"
  [ -z "${CI_LEFT_OUT:-}" ] || echo "$note" >>"$CI_LEFT_OUT"
fi

# The time of each target since the last one, for the table of parts that
# .ci/run prints at its end.
lap_start=$SECONDS
lap() { # NAME
  [ -z "${CI_PARTS:-}" ] || printf '  cross: %s\t%d\n' "$1" $((SECONDS - lap_start)) >>"$CI_PARTS"
  lap_start=$SECONDS
}

# One Linux target: its arithmetic, GoogleTest, the build, the tests but the
# exhaustive one (LABELS picks fewer), and the digest of every argument when
# it is in $full_digest.
linux_target() { # NAME TRIPLE LDBL_MANT_DIG ARITHMETIC LABELS [FLAG...]
  local name=$1 triple=$2 digits=$3 arith=$4 labels=$5
  shift 5
  local toolchain=cmake/toolchains/$triple.cmake
  echo "== $name: working arithmetic"
  check_working_arithmetic "$triple-g++" "$digits" "$arith" "$@"
  echo "== $name: GoogleTest for the target"
  build_gtest "$toolchain" "build-$name-gtest"
  echo "== $name: build"
  cmake -S . -B "build-$name" -DCMAKE_TOOLCHAIN_FILE="$repo/$toolchain" \
    -DCMAKE_FIND_ROOT_PATH="$repo/build-$name-gtest/prefix" -DGRADOVERT_WERROR=ON >/dev/null
  cmake --build "build-$name" -j"$jobs" >/dev/null
  echo "== $name: tests ($labels)"
  ctest --test-dir "build-$name" --output-on-failure --no-tests=error -j"$jobs" -L "$labels" -LE exhaustive
  if [[ " $full_digest " == *" $name "* ]]; then
    echo "== $name: the digest of every argument"
    ctest --test-dir "build-$name" --output-on-failure --no-tests=error -L exhaustive
    lap "$name, with the digest of every argument"
  else
    lap "$name"
  fi
}

# 32-bit x86 runs natively through the cross libraries' loader, on the real
# x87: every test, and the scan of every argument (the software arithmetic
# without 128-bit integers against the x87 in 32-bit mode).
linux_target i686 i686-linux-gnu 64 HardwareExtended '.' -msse2 -mfpmath=sse
echo "== i686: every argument, software arithmetic against the x87"
ctest --test-dir build-i686 --output-on-failure --no-tests=error -L exhaustive
lap "i686: every argument"

# The others under qemu-user, none with an x87 long double: the software
# arithmetic everywhere. aarch64 runs every suite; the rest unit and e2e.
linux_target aarch64 aarch64-linux-gnu 113 SoftwareExtended '.'
linux_target armhf arm-linux-gnueabihf 53 SoftwareExtended 'unit|e2e'
linux_target ppc64le powerpc64le-linux-gnu 106 SoftwareExtended 'unit|e2e'
linux_target s390x s390x-linux-gnu 113 SoftwareExtended 'unit|e2e'
linux_target riscv64 riscv64-linux-gnu 113 SoftwareExtended 'unit|e2e'

# A fresh wine prefix of our own, made while Windows builds; it goes at
# the end.
WINEPREFIX=$(mktemp -d)/wine
export WINEPREFIX
trap 'end_wine_prefix "$WINEPREFIX"; rmdir "$(dirname "$WINEPREFIX")"' EXIT
start_wine_prefix "$WINEPREFIX" win64

echo "== Windows: working arithmetic"
check_working_arithmetic x86_64-w64-mingw32-g++-posix 64 HardwareExtended

echo "== Windows: GoogleTest for the target"
build_gtest cmake/toolchains/mingw-w64-x86_64.cmake build-mingw-gtest

echo "== Windows: build (static, no DLLs needed)"
cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_FIND_ROOT_PATH="$repo/build-mingw-gtest/prefix" -DGRADOVERT_WERROR=ON
cmake --build build-mingw -j"$jobs"

echo "== 32-bit Windows: working arithmetic"
check_working_arithmetic i686-w64-mingw32-g++-posix 64 HardwareExtended -msse2 -mfpmath=sse

echo "== 32-bit Windows: GoogleTest for the target"
build_gtest cmake/toolchains/mingw-w64-i686.cmake build-mingw32-gtest

# Built only: running it needs wine32 (see docs/platforms.md).
echo "== 32-bit Windows: build (static, no DLLs needed)"
cmake -S . -B build-mingw32 -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-i686.cmake" \
  -DCMAKE_FIND_ROOT_PATH="$repo/build-mingw32-gtest/prefix" -DGRADOVERT_WERROR=ON >/dev/null
cmake --build build-mingw32 -j"$jobs" >/dev/null

lap "Windows, 64 and 32 bits: builds"
echo "== Windows: wine prefix"
wait "$wine_boot_pid" || { cat "$WINEPREFIX.log"; echo "wine did not start in a new prefix" >&2; exit 1; }

# On a busy machine wine has once failed to start a test at all (no output,
# 0.01 s, the same test passing everywhere else and in every rerun), so tests
# that fail without writing anything are run once more; one that fails with
# any output fails the step at once.
echo "== Windows: unit tests under wine"
bash .ci/ctest-retry-silent.sh build-mingw -j"$jobs" -L unit

echo "== Windows: through pipes under wine: the prompt before any input, a long run"
python3 tests/e2e/pipe_test.py --crlf -- wine build-mingw/gradovert.exe
lap "Windows: under wine"
