#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross builds of every Linux and Windows target of .ci/targets.txt (those
# with a toolchain file), run with the same expected output, CR LF line
# ends on Windows (docs/platforms.md has the table). Each target: the
# working arithmetic that its long double makes the program pick (the ldbl
# column: 64 bits, the x87 format, the hardware; any other width the
# software arithmetic), GoogleTest for it, the build, and the tests of its
# labels (the tests column), and then:
#   on this processor (32-bit x86 Linux, through the loader of its cross
#     libraries): the scan of every argument, the software arithmetic
#     without 128-bit integers against the real x87;
#   under qemu-user: the digest of every argument where there are
#     processors enough for it (CROSS_FULL_DIGEST below);
#   Windows (MinGW-w64) under wine, where the start-up control word
#     matters: the pipe test with CR LF line ends; a target without labels
#     is built only (the release runs the end-to-end cases with every zip,
#     .ci/release.sh).
# Run from anywhere: bash .ci/cross.sh
# CROSS_TARGETS="aarch64 win64 ..." builds and tests those targets alone
# (by hand, for a quick look); every one when it is not set.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=$(nproc)

source .ci/lib.sh
source .ci/targets.sh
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
# default all of them run when this process may use 8 processors or more,
# and none below that: they are then run by hand (CONTRIBUTING.md). The
# scans of every argument on this processor (x86-64, i686) and every sample
# digest always run.
all_emulated=
for name in $(cross_targets); do
  [[ $(target "$name" emulator) != qemu-* ]] || all_emulated+="${all_emulated:+ }$name"
done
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

# A target's working arithmetic: the one its long double's width makes the
# program pick (compiled only, with the target's own flags).
check_arithmetic() { # NAME
  local digits arith=SoftwareExtended flags
  digits=$(target "$1" ldbl)
  [ "$digits" != 64 ] || arith=HardwareExtended
  mapfile -t flags < <(target_flags "$1")
  check_working_arithmetic "$(target "$1" compiler)" "$digits" "$arith" "${flags[@]}"
}

# GoogleTest for a target, then the build with its tests, in BUILD.
build_target() { # NAME BUILD
  local toolchain build=$2
  toolchain=cmake/toolchains/$(target "$1" toolchain).cmake
  echo "== $1: GoogleTest for the target"
  build_gtest "$toolchain" "$build-gtest"
  echo "== $1: build"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/$toolchain" \
    -DCMAKE_FIND_ROOT_PATH="$repo/$build-gtest/prefix" -DGRADOVERT_WERROR=ON >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
}

# One Linux target: its arithmetic, GoogleTest, the build, the tests of its
# labels but the exhaustive one, and the digest of every argument: on this
# processor always (the software arithmetic against the x87), under qemu
# when it is in $full_digest.
linux_target() { # NAME
  local name=$1 labels skip
  labels=$(target "$name" tests)
  echo "== $name: working arithmetic"
  check_arithmetic "$name"
  build_target "$name" "build-$name"
  echo "== $name: tests ($labels)"
  ctest --test-dir "build-$name" --output-on-failure --no-tests=error -j"$jobs" -L "$labels" -LE exhaustive
  if [ "$(target "$name" emulator)" = - ]; then
    lap "$name"
    echo "== $name: every argument, software arithmetic against the x87, and every value's display"
    mapfile -t skip < <(display_scan_skip "$name")
    ctest --test-dir "build-$name" --output-on-failure --no-tests=error -L exhaustive "${skip[@]}"
    lap "$name: every argument"
  elif [[ " $full_digest " == *" $name "* ]]; then
    echo "== $name: the digest of every argument"
    ctest --test-dir "build-$name" --output-on-failure --no-tests=error -L exhaustive
    lap "$name, with the digest of every argument"
  else
    lap "$name"
  fi
}

# The Linux targets first, in the table's order.
chosen=$(cross_targets)
if [ -n "${CROSS_TARGETS+set}" ]; then
  for name in $CROSS_TARGETS; do
    grep -qxF "$name" <<<"$chosen" || { echo "cross: no cross target $name in .ci/targets.txt" >&2; exit 1; }
  done
  chosen=$CROSS_TARGETS
fi
windows=()
for name in $chosen; do
  case $(target "$name" triple) in
  *-linux-*) linux_target "$name" ;;
  *) windows+=("$name") ;;
  esac
done

# A fresh wine prefix of our own, made while Windows builds; it goes at
# the end.
WINEPREFIX=$(mktemp -d)/wine
export WINEPREFIX
trap 'end_wine_prefix "$WINEPREFIX"; rmdir "$(dirname "$WINEPREFIX")"' EXIT
start_wine_prefix "$WINEPREFIX" win64

# Static, no DLLs needed; each in build-mingw and its bits (build-mingw64,
# build-mingw32).
for name in "${windows[@]}"; do
  echo "== $name: working arithmetic"
  check_arithmetic "$name"
  build_target "$name" "build-mingw${name#win}"
done
lap "Windows (${windows[*]}): builds"
echo "== Windows: wine prefix"
wait "$wine_boot_pid" || { cat "$WINEPREFIX.log"; echo "wine did not start in a new prefix" >&2; exit 1; }

# On a busy machine wine has once failed to start a test at all (no output,
# 0.01 s, the same test passing everywhere else and in every rerun), so tests
# that fail without writing anything are run once more; one that fails with
# any output fails the step at once. The targets without tests are built
# only (running the 32-bit ones needs wine32, see docs/platforms.md).
for name in "${windows[@]}"; do
  labels=$(target "$name" tests)
  [ "$labels" != - ] || continue
  build=build-mingw${name#win}
  echo "== $name: tests ($labels) under wine"
  bash .ci/ctest-retry-silent.sh "$build" -j"$jobs" -L "$labels"
  echo "== $name: through pipes under wine: the prompt before any input, a long run"
  python3 tests/e2e/pipe_test.py --crlf -- wine "$build/gradovert.exe"
done
lap "Windows: under wine"
