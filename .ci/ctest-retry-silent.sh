#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ctest once on a build folder; when tests fail, they are run once more
# only if none of them wrote anything but wine's own words for a program it
# could not start. That is what wine does when it fails to start a program on
# a busy machine (no output, or only "Application could not be started" and
# "ShellExecuteEx failed", in 0.01 s, the same test passing everywhere
# else). A failed test that wrote anything else is a fault and fails the step
# at once, and so does a test that fails again.
# Usage: bash .ci/ctest-retry-silent.sh BUILD [CTEST OPTION...]
set -euo pipefail
build=$1
shift
junit=$(mktemp)
trap 'rm -f "$junit"' EXIT

if ctest --test-dir "$build" --output-on-failure --no-tests=error --output-junit "$junit" "$@"; then
  exit 0
fi
# The names of the failed tests when every one of them was silent; nothing
# (and status 1) when one of them wrote something.
if ! silent=$(python3 - "$junit" <<'PY'
import re
import sys
import xml.etree.ElementTree as ET

# What wine itself writes when it could not start the program.
WINE_DID_NOT_START = re.compile(
    r"Application could not be started, or no application associated with the specified file\.|"
    r"ShellExecuteEx failed: .*")


def silent(test):
    lines = (test.findtext("system-out") or "").splitlines()
    return all(WINE_DID_NOT_START.fullmatch(line.strip()) or not line.strip() for line in lines)


def skipped(test):  # skipped on purpose (GTEST_SKIP), not a test that could not run
    mark = test.find("skipped")
    return mark is not None and mark.get("message", "").startswith("SKIP_")


failed = [t for t in ET.parse(sys.argv[1]).iter("testcase")
          if t.get("status") == "fail" or (t.get("status") == "notrun" and not skipped(t))]
loud = [t.get("name") for t in failed if not silent(t)]
if not failed or loud:
    sys.exit(1)
print(" ".join(t.get("name") for t in failed))
PY
); then
  echo "a test failed with output (or ctest itself failed): a fault, not a program that did not start; no second run" >&2
  exit 1
fi
echo "-- these tests failed without any output of their own (the program did not start): once more: $silent"
ctest --test-dir "$build" --output-on-failure --no-tests=error --rerun-failed
