#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The software working arithmetic forced where the x87 one exists: the same
# unit and end-to-end expectations must hold with extF80 doing the sums.
# Run from anywhere: bash .ci/soft.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
want cmake cmake
want g++ g++
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want libgtest-dev /usr/include/gtest/gtest.h
want valgrind valgrind
install_wanted

echo "== software working arithmetic forced (GRADOVERT_SOFT_WORKING=ON): build"
cmake -S . -B build-soft -DGRADOVERT_SOFT_WORKING=ON -DGRADOVERT_TESTS=ON -DGRADOVERT_WERROR=ON
cmake --build build-soft -j"$(nproc)"

echo "== software working arithmetic forced: unit and end-to-end tests"
# The exhaustive comparison does not depend on the option: the main build runs it.
ctest --test-dir build-soft --output-on-failure -j"$(nproc)" -LE exhaustive

# Valgrind's x87 emulation keeps only 53 bits, so there only the software
# arithmetic gives the program's results: the formulas and the whole dialogue
# must come out the same under it, free of memory errors.
echo "== software working arithmetic forced: formulas and end-to-end cases under valgrind"
# The x87 tests are left out there: valgrind rounds them to 53 bits.
valgrind -q --error-exitcode=99 build-soft/tests/formulas_test --gtest_brief=1 \
  --gtest_filter='-*InHardware*:StartUpSetting.*'
echo "-- and the x87 arithmetic under valgrind does give other results, as expected:"
if valgrind -q build-soft/tests/formulas_test --gtest_brief=1 \
  --gtest_filter='Formulas/InHardware.PrecisionTable' >/dev/null 2>&1; then
  echo "the x87 tests passed under valgrind: they no longer reach the hardware" >&2
  exit 1
fi
python3 tests/e2e/run_cases.py tests/e2e/cases -- valgrind -q --error-exitcode=99 build-soft/gradovert
