#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Mutation pass, run by hand: does the fast test suite notice small faults?

A fixed list of small faults ("mutants") is applied to the sources one at a
time, each in a scratch copy of the tree with its own build, and the fast
suite (ctest -LE exhaustive) is run against each. A fault of the web
page's line discipline (web/) is judged with no build, by each of its two
tests on its own: the node test, and the comparison with the kernel's
pseudo-terminal on its fixed seeds; the results say which of them caught
it. A mutant is "caught" when a test fails, "survived" when every test
passes, and "not built" when the fault does not compile; a survivor is
either listed in EQUIVALENT with the reason why it changes no behaviour, or
a hole in the tests. The working tree itself is never written to, so it
stays as it is whatever happens, Ctrl-C included; the scratch copy is
removed at the end (--keep leaves it).

    python3 tests/mutants.py                 # every mutant
    python3 tests/mutants.py --only flush    # the mutants whose name has "flush"
    python3 tests/mutants.py --list          # the list, nothing run
    python3 tests/mutants.py --app           # the web app's mutants too

The web app's mutants (its service worker, how its start fails) are judged
only with --app, by the app's browser test in Chromium
(tests/web/app_test.mjs, the scenarios each names) on the page of a wasm32
build of the scratch copy, made once with Emscripten and then again after
each fault (the changed script and the worker alone); that needs what
.ci/web.sh installs, web/node_modules among it.

Each mutant names the one place it changes by its exact text, which must
appear exactly once in its file; a mutant whose text is gone is reported as
stale, so the list is kept up to date with the sources.
"""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

# (name, file, text, replacement, what the fault is)
MUTANTS = [
    ("flush-removed", "src/dialogue/number_input.cpp",
     "    atado->flush();\n", "",
     "a read no longer flushes the tied output"),
    ("flush-moved-after-skip", "src/dialogue/number_input.cpp",
     "  if (std::ostream* atado = in.tie()) {\n    atado->flush();\n  }\n"
     "  std::streambuf& buf = *in.rdbuf();\n  do {\n    c = buf.sbumpc();\n  } while (EsBlanco(c));\n",
     "  std::streambuf& buf = *in.rdbuf();\n  do {\n    c = buf.sbumpc();\n  } while (EsBlanco(c));\n"
     "  if (std::ostream* atado = in.tie()) {\n    atado->flush();\n  }\n",
     "the flush comes after the white space has been looked at"),
    ("flush-of-result-line-removed", "src/dialogue/menu.cpp",
     "  WriteTemperature(out, TempCel);\n  out << std::endl;\n",
     "  WriteTemperature(out, TempCel);\n  out << '\\n';\n",
     "the Celsius result line ends without a flush"),
    ("flush-of-banner-row-removed", "src/dialogue/welcome.cpp",
     "    out << fila << std::endl;\n", "    out << fila << '\\n';\n",
     "the banner rows end without a flush"),
    ("menu-branches-swapped", "src/dialogue/menu.cpp",
     "    if (Modo == 1) {\n      ConvierteFahrenheit(in, out);\n    } else if (Modo == 2) {\n"
     "      ConvierteCelsius(in, out);\n",
     "    if (Modo == 1) {\n      ConvierteCelsius(in, out);\n    } else if (Modo == 2) {\n"
     "      ConvierteFahrenheit(in, out);\n",
     "choice 1 converts Celsius and choice 2 Fahrenheit"),
    ("end-after-continue-ignored", "src/dialogue/menu.cpp",
     "if (!PreguntaContinuar(in, out) || !in.good()) {", "if (!PreguntaContinuar(in, out)) {",
     "a continue answer of 1 at the end of the input starts another cycle"),
    ("end-after-invalid-choice-ignored", "src/dialogue/menu.cpp",
     "      if (!in.good()) {\n        return;\n      }\n", "",
     "a failed or ended input at the menu repeats the menu without end"),
    ("continue-compared-with-ge", "src/dialogue/menu.cpp",
     "  return Go == 1.0f;", "  return Go >= 1.0f;",
     "any answer of 1 or more continues"),
    ("short-path-ignores-the-locale", "src/conversion/display.cpp",
     " && out.getloc() == std::locale::classic();", ";",
     "a stream with another locale takes the to_chars formatting"),
    ("write-not-continued-after-a-signal", "src/dialogue/console.cpp",
     "    if (n < 0 && errno == EINTR) {\n      continue;\n    }\n", "",
     "a write that a signal interrupts fails the flush"),
    ("putback-lost-across-blocks", "src/dialogue/console.cpp",
     "const bool taken = gptr() > eback();", "const bool taken = false;",
     "the character taken last cannot be handed back once the next block is read"),
    ("read-ahead-not-handed-back", "src/dialogue/console.cpp",
     "unread > 0 && ::lseek", "false && ::lseek",
     "the input read ahead is not left in the file at exit"),
    ("num-limit-comparison-flipped", "src/dialogue/number_input.cpp",
     "demasiado = valor > std::numeric_limits<num>::max();",
     "demasiado = valor >= std::numeric_limits<num>::max();",
     "65535 counts as too large"),
    ("num-last-digit-off-by-one", "src/dialogue/number_input.cpp",
     "bool EsDigito(Caracter c) { return c >= '0' && c <= '9'; }",
     "bool EsDigito(Caracter c) { return c >= '0' && c < '9'; }",
     "the integer read takes 9 for no digit"),
    ("num-minus-taken-as-plus", "src/dialogue/number_input.cpp",
     "  if (c == '+') {\n    c = buf.sbumpc();\n  }\n  // The value is built",
     "  if (c == '+' || c == '-') {\n    c = buf.sbumpc();\n  }\n  // The value is built",
     "the integer read takes a minus sign like a plus"),
    ("num-putback-removed", "src/dialogue/number_input.cpp",
     "  } else {\n    buf.sungetc();\n  }\n\n  Lectura resultado", "  }\n\n  Lectura resultado",
     "the character after a menu choice is lost"),
    ("white-space-without-vertical-tab", "src/dialogue/number_input.cpp",
     "c == ' ' || c == '\\t' || c == '\\n' || c == '\\v' ||",
     "c == ' ' || c == '\\t' || c == '\\n' ||",
     "a vertical tab is no longer white space"),
    ("scanner-keeps-one-digit-less", "src/dialogue/decimal_scan.cpp",
     "} else if (d.cuenta < kDigitosGuardados) {",
     "} else if (d.cuenta < kDigitosGuardados - 1) {",
     "the decimal scan keeps 767 significant digits instead of 768"),
    ("scanner-dropped-fraction-digit-counted", "src/dialogue/decimal_scan.cpp",
     "d.ajuste += hayPunto ? 0 : 1;", "d.ajuste += 1;",
     "a dropped digit after the point moves the point"),
    ("scanner-dropped-digits-ignored", "src/dialogue/decimal_scan.cpp",
     "d.pegajoso = d.pegajoso || c != '0';", "d.pegajoso = false;",
     "a nonzero digit beyond the kept ones is forgotten"),
    ("scanner-exponent-cap-inclusive", "src/dialogue/decimal_scan.cpp",
     "if (exponente < kTopeExponente) {", "if (exponente <= kTopeExponente) {",
     "the typed exponent grows once more at its cap"),
    ("exponent-sign-dropped", "src/dialogue/decimal_scan.cpp",
     "d.exponente = menos ? -exponente : exponente;", "d.exponente = exponente;",
     "1e-3 reads as 1e3"),
    ("number-sign-dropped", "src/dialogue/decimal_scan.cpp",
     "d.negativo = c == '-';", "d.negativo = false;",
     "-40 reads as 40"),
    ("product-sign-dropped", "src/conversion/extf80.h",
     "  const bool sign = a.sign != b.sign;\n  const std::int32_t exp = a.exp + b.exp + 1;",
     "  const bool sign = a.sign;\n  const std::int32_t exp = a.exp + b.exp + 1;",
     "the software product takes the sign of its first factor"),
    ("formula-sign-flipped", "src/conversion/formula_steps.h",
     "Arith::Sub(Arith::FromF32(Fer), Arith::FromF32(k32))",
     "Arith::Add(Arith::FromF32(Fer), Arith::FromF32(k32))",
     "ConvertFC adds 32 instead of subtracting it"),
    ("x87-rounds-toward-zero", "src/conversion/x87.h",
     "constexpr unsigned short kX87ControlWordExtended = 0x037F;",
     "constexpr unsigned short kX87ControlWordExtended = 0x0F7F;",
     "the start-up setting makes the x87 round toward zero"),
    ("x87-precision-53-bits", "src/conversion/x87.h",
     "constexpr unsigned short kX87ControlWordExtended = 0x037F;",
     "constexpr unsigned short kX87ControlWordExtended = 0x027F;",
     "the start-up setting leaves the x87 at 53 bits"),
    ("sse-rounds-toward-zero", "src/conversion/fpu_setup.cpp",
     "_mm_setcsr(0x1F80);", "_mm_setcsr(0x7F80);",
     "the start-up setting makes SSE round toward zero"),
    ("software-tie-rounds-away", "src/conversion/extf80.h",
     "  sig += sig & 1;\n", "  sig += 1;\n",
     "an exact half rounds away from zero in the software arithmetic"),
    ("narrowing-tie-rounds-away", "src/conversion/extf80.h",
     "? lowestBitExtF80(kept)", "? UINT64_C(1)",
     "an exact half rounds away from zero when narrowing to float"),
    ("alignment-off-by-one", "src/conversion/extf80.h",
     "shiftRightJam128(smallSig, dist + 1)", "shiftRightJam128(smallSig, dist)",
     "the smaller addend is aligned one place too high"),
    ("reciprocal-rounding-bit-lost", "src/conversion/extf80.h",
     "return roundPackToExtF80<0>(sign, exp, q, (roundBit << 63) | 1);",
     "return roundPackToExtF80<0>(sign, exp, q, 1);",
     "the division through the reciprocal truncates"),
    # The web page's line discipline: its node test and the differential test
    # against Linux's own judge these, each on its own.
    ("held-keys-put-in-front", "web/line_discipline.js",
     "        held.set(this.held);\n        held.set(rest, this.held.length);",
     "        held.set(rest);\n        held.set(this.held, rest.length);",
     "keys that come while the buffer is full go before the keys held already"),
    ("buffer-bound-off-by-one", "web/line_discipline.js",
     "const BUFFER_SIZE = 4096;", "const BUFFER_SIZE = 4097;",
     "a canonical line holds 4096 characters and its line feed"),
    ("backspace-over-tab-erases-eight", "web/line_discipline.js",
     "for (let n = 8 - (columns & 7); n > 0; n--) {", "for (let n = 8; n > 0; n--) {",
     "Backspace over a tab always goes back eight columns"),
    ("end-of-input-hands-over-a-line-feed", "web/line_discipline.js",
     "      case VEOF:\n        this.finishLine(EOF_MARK);",
     "      case VEOF:\n        this.finishLine(LF);",
     "Ctrl-D hands the line over with a line feed, so on an empty line it is no end"),
    ("ctrl-w-erases-across-blanks", "web/line_discipline.js",
     "        if (isWordByte(c)) {", "        if (isWordByte(c) || c === 0x20) {",
     "Ctrl-W erases the word before the cursor and the words before it"),
    ("ctrl-w-ascii-letters-only", "web/line_discipline.js",
     "    (b >= 0xc0 && b !== 0xd7 && b !== 0xf7)\n", "    false\n",
     "Ctrl-W stops at an accented letter"),
    ("ctrl-v-echoes-nothing", "web/line_discipline.js",
     "        this.echo.push(0x5e);\n        this.column++;\n        this.put(BS);\n", "",
     "Ctrl-V shows nothing until the next key"),
    ("full-line-keeps-one-more", "web/line_discipline.js",
     "if (this.buffer.length >= BUFFER_SIZE && this.finished === 0) {",
     "if (this.buffer.length > BUFFER_SIZE && this.finished === 0) {",
     "an edit line that fills the buffer keeps a byte more"),
    ("read-leaves-the-end-of-input-after-it", "web/line_discipline.js",
     "      } else if (this.ends[end] && this.buffer[end] === EOF_MARK) {",
     "      } else if (false) {",
     "a read that stops just before a Ctrl-D leaves it, so the next read is an end of input"),
    ("output-column-goes-on-past-a-line-feed", "web/line_discipline.js",
     "    if (lineStart > 0) {\n      this.column = this.canonColumn = 0;",
     "    if (lineStart < 0) {\n      this.column = this.canonColumn = 0;",
     "after a write with a line feed, the column goes on from where the write began"),
    ("output-line-feed-without-its-cr", "web/line_discipline.js",
     "      out[to++] = CR;\n", "      out[to++] = LF;\n",
     "a line feed before the last of a write goes out as LF LF, not CR LF"),
]


# The web page as an app. (name, file, text, replacement, what the fault is,
# the app test's scenarios that judge it: --only words)
APP_MUTANTS = [
    ("worker-claims-the-open-page", "web/service_worker.js",
     "            .map((name) => caches.delete(name)),\n        ),\n      ),\n  );",
     "            .map((name) => caches.delete(name)),\n        ),\n      )\n"
     "      .then(() => self.clients.claim()),\n  );",
     "the first worker takes the open page, of whatever build it is", ["first_worker"]),
    ("install-deletes-a-cache-it-found", "web/service_worker.js",
     "    if (made) {\n", "    if (true) {\n",
     "a failed install deletes its build's cache even when it found it (the live one, after a rollback)",
     ["rollback"]),
    ("install-fetches-every-file", "web/service_worker.js",
     "(await lacking(cache)).map(", "FILES.map(",
     "an install fetches every file again, into a cache that holds them already", ["rollback"]),
    ("link-error-said-as-any-error", "web/page.js",
     "  if (e instanceof WebAssembly.LinkError) {\n    return", "  if (false) {\n    return",
     "a program of another build is said as an error of any kind", ["then_restart"]),
    ("http-status-not-said", "web/page.js",
     '    case "http":', '    case "htttp":',
     "an error status from the server is said as an error of any kind", ["then_restart"]),
    ("cut-program-said-damaged", "web/program_compile.js",
     'e instanceof WebAssembly.CompileError ? "damaged" : "network"', '"damaged"',
     "a program cut short is said to be damaged", ["then_restart"]),
    ("wrong-bytes-said-cut", "web/program_compile.js",
     'e instanceof WebAssembly.CompileError ? "damaged" : "network"', '"network"',
     "bytes that are not a program are said to be a connection cut short", ["then_restart"]),
    ("program-of-another-build-kept", "web/page.js",
     "    forgetProgram();\n    notice(", "    notice(",
     "a program of another build is kept, and every restart fails on it", ["another_build"]),
]


# Mutants known to change no behaviour, and why; they are expected to survive.
EQUIVALENT = {
    "scanner-exponent-cap-inclusive":
        "the exponent then stops at about 10^18 instead of below it; either way far past "
        "the bound of 100000 that the conversion clamps the exponent to, and far from an "
        "overflow of its 64 bits",
}


def is_web(mutant):
    return mutant[1].startswith("web/")


def run(cmd, cwd, log, timeout=None):
    with open(log, "ab") as out:
        out.write(("\n$ " + " ".join(cmd) + "\n").encode())
        out.flush()
        return subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                              timeout=timeout).returncode


def failed_tests(build):
    path = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line.strip().split(":", 1)[-1] for line in f if line.strip()]


def summary(names, limit=4):
    # e2e_cases and the like, then the unit tests grouped by suite
    groups = []
    for n in names:
        g = n.split(".")[0].split("/")[-1] if "." in n else n
        if g not in groups:
            groups.append(g)
    text = ", ".join(groups[:limit])
    return text + (", ..." if len(groups) > limit else "")



@contextlib.contextmanager
def mutated(tree, path, text, replacement):
    """The file `path` of the scratch tree with its first `text` replaced,
    for the body of the with; the file as it was again afterwards."""
    target = os.path.join(tree, path)
    with open(target) as f:
        original = f.read()
    try:
        with open(target, "w") as f:
            f.write(original.replace(text, replacement, 1))
        yield
    finally:
        with open(target, "w") as f:
            f.write(original)


def verdict(name):
    """What a mutant that no test caught is: a change of no behaviour, or a
    fault the tests miss."""
    return ("changes no behaviour: " + EQUIVALENT[name]) if name in EQUIVALENT else "NOT CAUGHT"

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", help="run only the mutants whose name contains one of these "
                        "words (separated by commas)")
    parser.add_argument("--jobs", type=int, default=8, help="build and test jobs (8)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    parser.add_argument("--app", action="store_true", help="the web app's mutants too (Emscripten, "
                        "web/node_modules, Chromium)")
    args = parser.parse_args()

    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                         check=True, cwd=os.path.dirname(os.path.abspath(__file__))).stdout.strip()
    words = args.only.split(",") if args.only else [""]
    chosen = [m for m in MUTANTS if any(w in m[0] for w in words)]
    app_chosen = [m for m in APP_MUTANTS if any(w in m[0] for w in words)]
    if args.list:
        for name, path, _, _, what in chosen:
            print("%-40s %-34s %s" % (name, path, what))
        for name, path, _, _, what, _ in app_chosen:
            print("%-40s %-34s %s (--app)" % (name, path, what))
        return 0
    if not args.app:
        app_chosen = []

    # Every mutant must still find its one place in the sources.
    stale = []
    for name, path, text, *_ in chosen + app_chosen:
        with open(os.path.join(top, path)) as f:
            if f.read().count(text) != 1:
                stale.append(name)
    if stale:
        print("stale mutants (their text is not exactly once in the file): " + ", ".join(stale))
        return 2

    scratch = tempfile.mkdtemp(prefix="gradovert-mutants-")
    tree, build, log = (os.path.join(scratch, p) for p in ("tree", "build", "log.txt"))
    results = []
    try:
        # The tracked files as they are now in the working tree.
        files = subprocess.run(["git", "ls-files", "-z"], cwd=top, capture_output=True,
                               check=True).stdout.decode().split("\0")
        for rel in filter(None, files):
            src = os.path.join(top, rel)
            if os.path.isfile(src):
                os.makedirs(os.path.dirname(os.path.join(tree, rel)), exist_ok=True)
                shutil.copy2(src, os.path.join(tree, rel))
        print("scratch copy in %s, log in %s" % (scratch, log))

        ctest = ["ctest", "--test-dir", build, "--no-tests=error", "-LE", "exhaustive",
                 "-j%d" % args.jobs, "--timeout", "60"]
        build_cmd = ["cmake", "--build", build, "-j%d" % args.jobs]
        # The web mutants: each test of the line discipline on its own.
        web_tests = [
            ("line_discipline_test",
             ["node", "--test", os.path.join("tests", "web", "line_discipline_test.mjs")]),
            ("line_discipline_kernel",
             [sys.executable, os.path.join("tests", "web", "line_discipline_kernel.py"),
              "--jobs", "2", "--no-shrink"]),
        ]
        if any(not is_web(m) for m in chosen) and (
                run(["cmake", "-S", tree, "-B", build, "-DGRADOVERT_TESTS=ON"], tree, log) != 0 or
                run(build_cmd, tree, log) != 0 or run(ctest, tree, log) != 0):
            print("the unmutated tree does not build or pass its fast suite: see the log")
            return 2
        if any(is_web(m) for m in chosen) and any(
                run(cmd, tree, log, timeout=300) != 0 for _, cmd in web_tests):
            print("the unmutated line discipline does not pass its tests: see the log")
            return 2
        # The app's mutants: the page of a wasm32 build of the copy, and the
        # app test's scenarios on it.
        web_build = os.path.join(scratch, "build-web")
        page_cmd = ["cmake", "--build", web_build, "-j%d" % args.jobs, "--target", "gradovert_web_page"]

        def app_test(scenarios):
            cmd = ["node", os.path.join("tests", "web", "app_test.mjs"), "--engine", "chromium",
                   "--page", os.path.join(web_build, "web"), "--results", os.path.join(scratch, "app")]
            for s in scenarios:
                cmd += ["--only", s]
            return run(cmd, tree, log, timeout=600)
        if app_chosen:
            os.symlink(os.path.join(top, "web", "node_modules"), os.path.join(tree, "web", "node_modules"))
            toolchain = os.path.join(tree, "cmake", "toolchains", "wasm32-emscripten.cmake")
            if (run(["cmake", "-S", tree, "-B", web_build, "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
                     "-DGRADOVERT_TESTS=OFF", "-DGRADOVERT_WEB_PAGE=ON"], tree, log) != 0 or
                    run(page_cmd, tree, log) != 0 or
                    app_test(sorted({s for m in app_chosen for s in m[5]})) != 0):
                print("the unmutated page does not build or pass its app test: see the log")
                return 2
        print("unmutated: builds and passes")

        for name, path, text, replacement, what in chosen:
            start = time.time()
            with mutated(tree, path, text, replacement):
                if is_web((name, path)):
                    caught = [test for test, cmd in web_tests
                              if run(cmd, tree, log, timeout=300) != 0]
                    outcome = "caught" if caught else "survived"
                    detail = ", ".join(caught) if caught else verdict(name)
                elif run(build_cmd, tree, log) != 0:
                    outcome, detail = "not built", ""
                else:
                    code = run(ctest, tree, log)
                    failed = failed_tests(build) if code != 0 else []
                    if code == 0:
                        outcome, detail = "survived", verdict(name)
                    else:
                        outcome = "caught"
                        detail = "%d failed: %s" % (len(failed), summary(failed))
            results.append((name, what, outcome, detail))
            print("%-40s %-9s %3.0f s  %s" % (name, outcome, time.time() - start, detail),
                  flush=True)

        for name, path, text, replacement, what, scenarios in app_chosen:
            start = time.time()
            with mutated(tree, path, text, replacement):
                if run(page_cmd, tree, log) != 0:
                    outcome, detail = "not built", ""
                elif app_test(scenarios) != 0:
                    outcome, detail = "caught", "web_app_chromium (%s)" % ", ".join(scenarios)
                else:
                    outcome, detail = "survived", verdict(name)
            results.append((name, what, outcome, detail))
            print("%-40s %-9s %3.0f s  %s" % (name, outcome, time.time() - start, detail),
                  flush=True)
    except KeyboardInterrupt:
        print("\ninterrupted; the working tree was never written to")
    finally:
        if args.keep:
            print("kept: " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    print("\n| Mutant | Fault | Outcome | Failing tests |\n|---|---|---|---|")
    for name, what, outcome, detail in results:
        print("| %s | %s | %s | %s |" % (name, what, outcome, detail))
    survivors = [r[0] for r in results if r[2] == "survived" and r[0] not in EQUIVALENT]
    print("\n%d mutants, %d caught, %d known to change no behaviour, %d survived otherwise%s" %
          (len(results), sum(r[2] == "caught" for r in results),
           sum(r[2] == "survived" and r[0] in EQUIVALENT for r in results), len(survivors),
           (": " + ", ".join(survivors)) if survivors else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
