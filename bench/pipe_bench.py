#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-program figures of gradovert against its floors, printed as text.

  throughput  N conversion cycles in one run, input and output through
              pipes, the whole pipeline on one CPU; gradovert and the C
              floor (floor.c) run alternately; medians of the wall time and
              of the program's own CPU time per cycle.
  syscalls    strace -f -c of two runs of different length; the difference
              gives the read and write calls per cycle, so start-up and
              end do not count.
  startup     time from the start of the process until its first output
              has arrived on the pipe: gradovert up to its first prompt,
              against a C++ program that writes 300 bytes through std::cout
              (minimal_iostream.cpp); medians of alternate runs.
  memory      peak resident set size (/usr/bin/time -v) of a short run and
              of a run of a million cycles, medians of a few runs, with
              address-space randomisation off so that runs compare.

Every ratio is gradovert divided by its yardstick, measured in the same run
of this script. Nothing here passes or fails on a figure; the script fails
only when a program misbehaves (wrong output, non-zero status).

Usage: pipe_bench.py --gradovert BIN --floor BIN --minimal BIN --workdir DIR
                     [--cycles N] [--runs R] [--cpu N] [--startup-runs R]
                     [--memory-cycles N] [--memory-runs R] [--strace-cycles N]
                     [--only LIST]
"""
import argparse
import hashlib
import os
import re
import select
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from dialogue_texts import MENU, WELCOME, last_line  # noqa: E402

# What each cycle types, in turn: (menu choice, temperature). Every cycle
# answers 1 to go on, the last one 9. The temperatures are ordinary ones of
# both directions, so the display runs through positional and exponent forms.
CYCLE_MIX = [("1", "98.6"), ("2", "37"), ("1", "212"), ("2", "-40"), ("1", "451"),
             ("2", "36.6"), ("1", "-459.67"), ("2", "1234.56"), ("1", "32.0001"),
             ("2", "-17.7778")]

# What the program writes before its first prompt, and that prompt.
FIRST_OUTPUT = (WELCOME + MENU).encode("ascii")
FIRST_PROMPT = last_line(MENU).encode("ascii")



def ratio(a, b):
    """a / b as "1.23x"; a run too short for the clock to see b has none."""
    return "%.2fx" % (a / b) if b > 0 else "n/a (too short to measure)"


def write_input(path, cycles):
    parts = []
    for i in range(cycles):
        choice, typed = CYCLE_MIX[i % len(CYCLE_MIX)]
        parts.append("%s\n%s\n%s\n" % (choice, typed, "1" if i + 1 < cycles else "9"))
    data = "".join(parts).encode("ascii")
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def run_piped(command, input_path, output_path=os.devnull):
    """Runs `command` with standard input and output both pipes: `cat` feeds
    the input file, another `cat` drains the output. Returns the program's
    wall time, its own user and system CPU times and its exit status."""
    in_r, in_w = os.pipe()
    out_r, out_w = os.pipe()
    with open(output_path, "wb") as sink_file:
        feeder = subprocess.Popen(["cat", input_path], stdout=in_w)
        sink = subprocess.Popen(["cat"], stdin=out_r, stdout=sink_file)
        actions = [(os.POSIX_SPAWN_DUP2, in_r, 0), (os.POSIX_SPAWN_DUP2, out_w, 1),
                   (os.POSIX_SPAWN_CLOSE, in_w), (os.POSIX_SPAWN_CLOSE, out_r)]
        start = time.perf_counter()
        pid = os.posix_spawnp(command[0], command, os.environ, file_actions=actions)
        for fd in (in_r, in_w, out_r, out_w):
            os.close(fd)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        feeder.wait()
        sink.wait()
    return wall, usage.ru_utime, usage.ru_stime, os.waitstatus_to_exitcode(status)


def check_same_output(gradovert, floor, input_path, workdir):
    digests = []
    for name, command in (("gradovert", gradovert), ("floor", floor)):
        out = os.path.join(workdir, "output-%s" % name)
        _, _, _, code = run_piped([command], input_path, out)
        if code != 0:
            sys.exit("%s ended with status %d" % (name, code))
        with open(out, "rb") as f:
            data = f.read()
        digests.append((hashlib.sha256(data).hexdigest(), len(data)))
        os.remove(out)
    if digests[0] != digests[1]:
        sys.exit("gradovert and the floor wrote different output: %r" % digests)
    return digests[0][1]


def throughput(args, input_path):
    cycles = args.cycles
    cpu = args.cpu if args.cpu >= 0 else max(os.sched_getaffinity(0))
    print("== throughput: %d cycles in one run, stdin and stdout pipes, %d alternate runs each,"
          " the whole pipeline on CPU %d" % (cycles, args.runs, cpu))
    out_bytes = check_same_output(args.gradovert, args.floor, input_path, args.workdir)
    print("   both write the same %d bytes (%.1f per cycle)" % (out_bytes, out_bytes / cycles))
    names = ("gradovert", "floor")
    programs = {"gradovert": args.gradovert, "floor": args.floor}
    samples = {name: {"wall": [], "user": [], "sys": [], "cpu": []} for name in names}
    pair_ratios = []
    # The feeder, the program and the sink share one CPU (the children
    # inherit this process's affinity): each side of a pipe then runs when
    # the other blocks, instead of waking another CPU for every write, and
    # the figures no longer swing with what the rest of the machine does.
    saved = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {cpu})
    try:
        for i in range(args.runs):
            order = names if i % 2 == 0 else names[::-1]
            wall_of = {}
            for name in order:
                wall, user, system, code = run_piped([programs[name]], input_path)
                if code != 0:
                    sys.exit("%s ended with status %d" % (name, code))
                for key, value in (("wall", wall), ("user", user), ("sys", system),
                                   ("cpu", user + system)):
                    samples[name][key].append(value)
                wall_of[name] = wall
            pair_ratios.append(wall_of["gradovert"] / wall_of["floor"])
    finally:
        os.sched_setaffinity(0, saved)
    med = {name: {k: statistics.median(v) / cycles * 1e9 for k, v in samples[name].items()}
           for name in names}
    for name in names:
        m = med[name]
        print("   %-10s wall %6.0f ns/cycle (whole pipeline)   the program alone: user %5.0f"
              " + sys %5.0f = %5.0f ns/cycle   (medians)"
              % (name, m["wall"], m["user"], m["sys"], m["cpu"]))
    g, f = med["gradovert"], med["floor"]
    quartiles = statistics.quantiles(pair_ratios, n=4) if len(pair_ratios) > 1 else [
        pair_ratios[0]] * 3
    print("   ratio gradovert/floor: wall %.2fx (target: at most 0.90x; per alternate pair: median"
          " %.2fx, quartiles %.2f..%.2f)" % (g["wall"] / f["wall"], statistics.median(pair_ratios),
                                             quartiles[0], quartiles[2]))
    print("   ratio gradovert/floor, the program's own CPU time: %s (user %s, sys %s)"
          % tuple(ratio(g[k], f[k]) for k in ("cpu", "user", "sys")))


def strace_counts(command, input_path, workdir):
    report = os.path.join(workdir, "strace.txt")
    _, _, _, code = run_piped(["/usr/bin/strace", "-f", "-c", "-o", report, "--", command],
                           input_path)
    if code != 0:
        sys.exit("%s under strace ended with status %d" % (command, code))
    counts = {}
    with open(report) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                counts[fields[-1]] = int(fields[3])
    os.remove(report)
    return counts


def syscalls(args):
    short_cycles = args.strace_cycles // 10
    long_cycles = args.strace_cycles + short_cycles
    short_in = os.path.join(args.workdir, "input-strace-short")
    long_in = os.path.join(args.workdir, "input-strace-long")
    short_bytes = write_input(short_in, short_cycles)
    long_bytes = write_input(long_in, long_cycles)
    cycles = long_cycles - short_cycles
    print("== system calls per cycle: strace -f -c, runs of %d and %d cycles, difference / %d"
          % (long_cycles, short_cycles, cycles))
    per_cycle = {}
    for name, command in (("gradovert", args.gradovert), ("floor", args.floor)):
        short = strace_counts(command, short_in, args.workdir)
        long = strace_counts(command, long_in, args.workdir)
        diff = {k: long.get(k, 0) - short.get(k, 0) for k in set(short) | set(long)}
        writes = diff.pop("write", 0) / cycles
        reads = diff.pop("read", 0)
        others = {k: v for k, v in diff.items() if v}
        per_cycle[name] = writes
        print("   %-10s write %.4f/cycle   read %.4f/cycle (%.0f input bytes per read)"
              "   other calls per cycle: %s   (whole long run: %d calls)"
              % (name, writes, reads / cycles,
                 (long_bytes - short_bytes) / reads if reads else float("nan"),
                 ", ".join("%s %.4f" % (k, v / cycles) for k, v in sorted(others.items()))
                 or "none", sum(long.values())))
    print("   ratio gradovert/floor: write calls %.2fx   (4 flushes per cycle: 4 writes expected)"
          % (per_cycle["gradovert"] / per_cycle["floor"]))
    os.remove(short_in)
    os.remove(long_in)


def time_to_output(command, wanted_bytes, ends_with=None):
    """Seconds from the spawn until `wanted_bytes` bytes have arrived on the
    output pipe (and, if given, they end with `ends_with`). Standard input is
    an open pipe with nothing in it; it is closed afterwards."""
    in_r, in_w = os.pipe()
    out_r, out_w = os.pipe()
    actions = [(os.POSIX_SPAWN_DUP2, in_r, 0), (os.POSIX_SPAWN_DUP2, out_w, 1),
               (os.POSIX_SPAWN_CLOSE, in_w), (os.POSIX_SPAWN_CLOSE, out_r)]
    start = time.perf_counter()
    pid = os.posix_spawn(command, [command], os.environ, file_actions=actions)
    os.close(in_r)
    os.close(out_w)
    got = b""
    try:
        while len(got) < wanted_bytes:
            if not select.select([out_r], [], [], 30)[0]:
                sys.exit("%s: no output within 30 s" % command)
            chunk = os.read(out_r, 65536)
            if not chunk:
                break
            got += chunk
        elapsed = time.perf_counter() - start
    finally:
        os.close(in_w)
        while os.read(out_r, 65536):
            pass
        os.close(out_r)
        _, status, _ = os.wait4(pid, 0)
    if len(got) != wanted_bytes or (ends_with and not got.endswith(ends_with)):
        sys.exit("%s: unexpected first output %r" % (command, got[-80:]))
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s ended with status %d" % (command, os.waitstatus_to_exitcode(status)))
    return elapsed


def startup(args):
    # What gradovert writes before its first prompt: the welcome screen and
    # the menu, checked in one run.
    in_path = os.path.join(args.workdir, "input-nine")
    with open(in_path, "wb") as f:
        f.write(b"9\n")
    out_path = os.path.join(args.workdir, "output-nine")
    run_piped([args.gradovert], in_path, out_path)
    with open(out_path, "rb") as f:
        first = f.read()
    os.remove(in_path)
    os.remove(out_path)
    if first != FIRST_OUTPUT:
        sys.exit("gradovert's first output is not the welcome screen and the menu")
    programs = (("gradovert", args.gradovert, len(first), FIRST_PROMPT),
                ("minimal", args.minimal, 300, None),
                ("floor", args.floor, len(first), FIRST_PROMPT))
    print("== time to the first prompt: spawn until the first output has arrived, %d alternate runs"
          % args.startup_runs)
    times = {name: [] for name, _, _, _ in programs}
    for _ in range(args.startup_runs):
        for name, command, size, tail in programs:
            times[name].append(time_to_output(command, size, tail))
    med = {name: statistics.median(t) * 1e6 for name, t in times.items()}
    print("   gradovert %6.0f us (its %d bytes up to %r)" % (med["gradovert"], len(first),
                                                           FIRST_PROMPT.decode()))
    print("   minimal   %6.0f us (300 bytes through std::cout)" % med["minimal"])
    print("   floor     %6.0f us (C, the same %d bytes)" % (med["floor"], len(first)))
    print("   ratio gradovert/minimal iostream: %.2fx   (target: within 1.5x);"
          " gradovert/C floor: %.2fx" % (med["gradovert"] / med["minimal"],
                                        med["gradovert"] / med["floor"]))


def peak_rss_kib(command, input_path, workdir):
    report = os.path.join(workdir, "time.txt")
    # Address-space randomisation off (setarch -R): with it, the peak of the
    # same run varies by some 100 KiB from one start to the next.
    _, _, _, code = run_piped(["setarch", "-R", "/usr/bin/time", "-v", "-o", report, command],
                              input_path)
    if code != 0:
        sys.exit("%s ended with status %d" % (command, code))
    with open(report) as f:
        text = f.read()
    os.remove(report)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))


def memory(args):
    short_in = os.path.join(args.workdir, "input-mem-short")
    long_in = os.path.join(args.workdir, "input-mem-long")
    write_input(short_in, 1000)
    write_input(long_in, args.memory_cycles)
    print("== peak resident memory: setarch -R /usr/bin/time -v, 1000 cycles against %d cycles,"
          " median of %d runs each" % (args.memory_cycles, args.memory_runs))
    for name, command in (("gradovert", args.gradovert), ("floor", args.floor)):
        short = statistics.median(peak_rss_kib(command, short_in, args.workdir)
                                  for _ in range(args.memory_runs))
        long = statistics.median(peak_rss_kib(command, long_in, args.workdir)
                                 for _ in range(args.memory_runs))
        print("   %-10s %6d KiB at 1000 cycles, %6d KiB at %d cycles: growth %+d KiB"
              " (target: within 100 KiB)" % (name, short, long, args.memory_cycles, long - short))
    os.remove(short_in)
    os.remove(long_in)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--gradovert", required=True)
    p.add_argument("--floor", required=True)
    p.add_argument("--minimal", required=True)
    p.add_argument("--workdir", required=True)
    p.add_argument("--cycles", type=int, default=100000)
    p.add_argument("--runs", type=int, default=21)
    p.add_argument("--cpu", type=int, default=-1,
                   help="CPU for the throughput runs (default: the last one this process may use)")
    p.add_argument("--startup-runs", type=int, default=101)
    p.add_argument("--memory-cycles", type=int, default=1000000)
    p.add_argument("--memory-runs", type=int, default=3)
    p.add_argument("--strace-cycles", type=int, default=10000)
    p.add_argument("--only", default="throughput,syscalls,startup,memory",
                   help="comma-separated figures to measure")
    args = p.parse_args()
    only = set(args.only.split(","))
    for attr in ("gradovert", "floor", "minimal"):
        setattr(args, attr, os.path.abspath(getattr(args, attr)))
    os.makedirs(args.workdir, exist_ok=True)

    if "throughput" in only:
        input_path = os.path.join(args.workdir, "input-throughput")
        write_input(input_path, args.cycles)
        throughput(args, input_path)
        os.remove(input_path)
    if "syscalls" in only:
        syscalls(args)
    if "startup" in only:
        startup(args)
    if "memory" in only:
        memory(args)


if __name__ == "__main__":
    main()
