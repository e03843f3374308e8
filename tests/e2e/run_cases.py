#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the program once for each case folder and compares its output.

A case folder holds:
  in      the bytes given on standard input (the pipe is closed after them)
  out     the exact bytes expected on standard output
  status  the expected exit status (optional, 0 when absent)
  args    command-line arguments, one per line (optional)

Usage: run_cases.py [--crlf] [--retry-silent] CASES_DIR -- COMMAND [ARG...]
With --crlf every line break expected is CR LF (a console in text mode).
With --retry-silent a case whose run failed without writing anything at all
is run once more (wine sometimes fails to start a program so: no output, a
failing status); a run that wrote anything is judged at once.
Prints a unified diff for every case whose output differs.
"""
import difflib
import os
import subprocess
import sys


def main(argv):
    crlf = retry_silent = False
    while argv and argv[0] in ("--crlf", "--retry-silent"):
        if argv[0] == "--crlf":
            crlf = True
        else:
            retry_silent = True
        argv = argv[1:]
    if len(argv) < 3 or argv[1] != "--":
        sys.exit(__doc__)
    cases_dir, command = argv[0], argv[2:]
    passed = failed = 0
    for name in sorted(os.listdir(cases_dir)):
        folder = os.path.join(cases_dir, name)
        if not os.path.isdir(folder):
            continue
        ok, report = run_case(folder, command, crlf, retry_silent)
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL %s\n%s" % (name, report))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


def read(folder, name, default=None):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return default
    with open(path, "rb") as f:
        return f.read()


def run_case(folder, command, crlf, retry_silent):
    given = read(folder, "in", b"")
    expected = read(folder, "out")
    status = int(read(folder, "status", b"0"))
    args = [a for a in read(folder, "args", b"").decode().split("\n") if a]
    if crlf:
        expected = expected.replace(b"\n", b"\r\n")
    try:
        done = subprocess.run(command + args, input=given, stdout=subprocess.PIPE, timeout=60)
        if retry_silent and done.returncode != 0 and not done.stdout and expected:
            print("RETRY %s: exit status %d and no output; run once more"
                  % (os.path.basename(folder), done.returncode))
            done = subprocess.run(command + args, input=given, stdout=subprocess.PIPE, timeout=60)
    except subprocess.TimeoutExpired:
        return False, "  timed out"
    problems = []
    if done.returncode != status:
        problems.append("  exit status %d, expected %d" % (done.returncode, status))
    if done.stdout != expected:
        diff = difflib.unified_diff(
            show(expected), show(done.stdout), "expected", "actual", lineterm="")
        problems.append("\n".join(list(diff)[:200]))
    return not problems, "\n".join(problems)


def show(data):
    # Trailing blanks and tabs matter: make them visible in a diff.
    text = data.decode("latin-1")
    return [repr(line) for line in text.splitlines(keepends=True)]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
