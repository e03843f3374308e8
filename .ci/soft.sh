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
ctest --test-dir build-soft --output-on-failure --no-tests=error -j"$(nproc)" -LE exhaustive

# Valgrind's x87 emulation keeps only 53 bits, so there only the software
# arithmetic gives the program's results: the formulas and the whole dialogue
# must come out the same under it, free of memory errors.
echo "== software working arithmetic forced: formulas and end-to-end cases under valgrind"
# The x87 tests are left out there: valgrind rounds them to 53 bits.
valgrind -q --error-exitcode=99 build-soft/tests/formulas_test --gtest_brief=1 \
  --gtest_filter='-*InHardware*:StartUpSetting.*'
# ConvertCF of 1.601364e17 shows the difference on the screen: a 53-bit
# working significand gives the float 0x5C8001B8, written 2.88245e+17,
# where 64 bits give 0x5C8001B9, 2.88246e+17 (tests/formulas_test.cpp
# checks both). The program built with its x87 arithmetic must show the
# 53-bit value under valgrind: anything else (another value, no output, a
# failure to start) means the check no longer sees the x87.
echo "-- and the x87 arithmetic under valgrind does give the 53-bit result, as expected:"
# SOFT_X87_BUILD=DIR takes the program from a build that is already there
# (CI gives it the README's build) instead of making one.
x87=${SOFT_X87_BUILD:-build-x87}
if [ -z "${SOFT_X87_BUILD:-}" ]; then
  cmake -S . -B "$x87" -DGRADOVERT_TESTS=OFF -DGRADOVERT_WERROR=ON >/dev/null
fi
cmake --build "$x87" -j"$(nproc)" --target gradovert >/dev/null
x87_line() { # COMMAND...: the result line of ConvertCF of 1.601364e17
  printf '2\n1.601364e17\n9\n' | "$@" | grep -a -o -m1 'En Fahrenheit es: [^ ]*' || true
}
without=$(x87_line "$x87/gradovert")
under=$(x87_line valgrind -q --error-exitcode=99 "$x87/gradovert")
echo "   without valgrind: '$without'; under valgrind: '$under'"
if [[ $without != 'En Fahrenheit es: 2.88246e+17' || $under != 'En Fahrenheit es: 2.88245e+17' ]]; then
  echo "the x87 arithmetic under valgrind did not give the expected 53-bit result" >&2
  exit 1
fi
python3 tests/e2e/run_cases.py tests/e2e/cases -- valgrind -q --error-exitcode=99 build-soft/gradovert
