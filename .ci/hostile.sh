#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Hostile input, the part of CI that needs more than the test suite: the
# fuzz targets for a fixed number of runs, clang-tidy and cppcheck over src/,
# and the memory benchmark's check that long runs of zeros and blanks take no
# memory. Installs what a fresh machine lacks.
#
# HOSTILE_FUZZ_SECONDS=N fuzzes each target for N seconds instead (for a
# longer run by hand); HOSTILE_FUZZ_SEED=N picks another seed.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
want cmake cmake
want clang clang++
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want clang-tidy clang-tidy
want cppcheck cppcheck
want time /usr/bin/time
want libclang-rt-14-dev
install_wanted
jobs="$(nproc)"

echo "== hostile: static analysis (clang-tidy, cppcheck) over src/"
tidy=build-hostile-tidy
CXX=clang++ cmake -S . -B "$tidy" -DGRADOVERT_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$tidy" -j"$jobs" --target gradovert >/dev/null
# The checks are in .clang-tidy; every finding is an error.
# (clang-tidy counts the warnings it hid in system headers on stderr.)
find src -name '*.cpp' -print0 | xargs -0 -n1 -P"$jobs" clang-tidy -p "$tidy" --quiet 2>&1 |
  { grep -v '^[0-9]* warnings\? generated\.$' || true; }
# Each suppression with its reason:
# - missingIncludeSystem: cppcheck is not given the standard headers; it
#   knows the standard library from its own configuration.
# - passedByValue in working_precision.h (inconclusive): the template for
#   native arithmetic is only made for floating-point types (long double,
#   double, quad), which are best passed by value, in registers.
# - bitwiseOnBoolean in extf80.h and extf80_internal.h (inconclusive): the
#   software arithmetic joins conditions with & and | on purpose, so that
#   both sides are always evaluated and no branch depends on the data.
# - knownConditionTrueFalse in extf80_internal.h: cppcheck takes one
#   caller's alignment distance for every call of shiftRightJam128, whose
#   distance reaches 64 and more (its test covers 0 to 299).
cppcheck --project="$tidy/compile_commands.json" --enable=all --inconclusive --std=c++17 \
  --quiet --error-exitcode=1 \
  --suppress=missingIncludeSystem \
  --suppress='passedByValue:*src/conversion/working_precision.h' \
  --suppress='bitwiseOnBoolean:*src/conversion/extf80.h' \
  --suppress='bitwiseOnBoolean:*src/conversion/extf80_internal.h' \
  --suppress='knownConditionTrueFalse:*src/conversion/extf80_internal.h'
echo "clang-tidy and cppcheck: no findings"

echo "== hostile: peak memory for long numbers and long runs of blanks"
python3 bench/hostile_memory.py --check "$tidy/gradovert"

echo "== hostile: fuzzing (libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)"
fuzz=build-hostile-fuzz
CXX=clang++ cmake -S . -B "$fuzz" -DGRADOVERT_TESTS=OFF -DGRADOVERT_FUZZ=ON -DGRADOVERT_WERROR=ON >/dev/null
cmake --build "$fuzz" -j"$jobs" --target fuzz_targets >/dev/null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
seed="${HOSTILE_FUZZ_SEED:-1}"
# The targets run side by side, the runs chosen for about a minute in all on
# two cores. fuzz_lee_decimal is the slowest by far (about four times the
# others' time on its runs), so its runs are split between two processes of
# their own seeds, which can share the processors with the others.
jobs_run=()
declare -A pids
for job in lee_num:2000000:0 lee_decimal:400000:0 lee_decimal:400000:1 corre_menu:800000:0; do
  IFS=: read -r target runs offset <<<"$job"
  name="$target.$offset"
  work="$fuzz/fuzz-work/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  if [ -n "${HOSTILE_FUZZ_SECONDS:-}" ]; then
    budget=(-max_total_time="$HOSTILE_FUZZ_SECONDS")
  else
    budget=(-runs="$runs")
  fi
  # New inputs go to the work folder, never to the seeds in the source tree.
  "$fuzz/tests/fuzz/fuzz_$target" "${budget[@]}" -seed="$((seed + offset))" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/corpus" "tests/fuzz/corpus/$target" \
    >"$work/log" 2>&1 &
  pids[$name]=$!
  jobs_run+=("$name")
done
failed=0
for name in "${jobs_run[@]}"; do
  work="$fuzz/fuzz-work/$name"
  if wait "${pids[$name]}"; then
    echo "fuzz_${name%.*} (seed $((seed + ${name##*.}))): $(grep -E '^Done' "$work/log")"
  else
    tail -n 60 "$work/log"
    echo "fuzz_${name%.*} FAILED; the input is in $work/ (crash-*, timeout-*, oom-*)"
    failed=1
  fi
done
exit "$failed"
