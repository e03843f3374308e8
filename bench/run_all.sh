#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks and runs them all, printing every figure:
#   whole runs through pipes against the C floor (bench/floor.c), system
#   calls per cycle, time to the first prompt against a minimal iostream
#   program, peak memory of a short and a long run (bench/pipe_bench.py),
#   and nanoseconds per conversion of the formulas (bench/formulas_bench.cpp).
# Nothing here passes or fails on a figure; it fails only when a program
# misbehaves. Options after the script name go to pipe_bench.py, e.g.
#   bench/run_all.sh --runs 31
# The build directory is build-ship-bench beside the sources, or
# $GRADOVERT_BENCH_BUILD.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$here")"
build="${GRADOVERT_BENCH_BUILD:-$top/build-ship-bench}"

source "$top/.ci/install.sh"
want cmake cmake
want g++ g++
want gcc gcc
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want strace /usr/bin/strace
want time /usr/bin/time
want libbenchmark-dev /usr/include/benchmark/benchmark.h
install_wanted

# The build type the program is built and packaged with by default.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRADOVERT_BENCH=ON \
  -DGRADOVERT_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"\
     "$(uname -sr), $(g++ --version | head -1), RelWithDebInfo"

python3 "$here/pipe_bench.py" --gradovert "$build/gradovert" \
  --floor "$build/bench/gradovert_floor" --minimal "$build/bench/minimal_iostream" \
  --workdir "$build/bench-work" "$@"

# The repetitions of the benchmarks are interleaved, so that the machine's
# drift reaches the x87 and the software figures alike and their ratios hold.
echo "== formulas alone: ns per conversion (Google Benchmark, median of 10 interleaved repetitions)"
"$build/bench/formulas_bench" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/bench-work/formulas.json" --benchmark_out_format=json \
  --benchmark_color=false 2>&1 | grep -E '^(Benchmark|-+$|.*_median)'
python3 - "$build/bench-work/formulas.json" <<'EOF'
import json
import sys

with open(sys.argv[1]) as f:
    runs = json.load(f)["benchmarks"]
median = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
# The software arithmetic against the x87 (targets 4x with 128-bit integers,
# 8x without), and everything against the plain double reference.
for direction in ("FC", "CF"):
    ref = median["reference Convert%sIn<double>" % direction]
    x87 = median.get("Convert%sIn<HardwareExtended>" % direction)
    parts = []
    for label, name, target in (
            ("x87", "Convert%sIn<HardwareExtended>", None),
            ("software", "Convert%sIn<SoftwareExtended>", 4),
            ("software without int128", "Convert%sIn<SoftwareExtended> no int128", 8)):
        t = median.get(name % direction)
        if t is None:
            continue
        part = "%s %.2f ns" % (label, t)
        if target and x87:
            part += " = %.1fx the x87 (target %dx)" % (t / x87, target)
        parts.append(part)
    print("   Convert%s: %s; plain double reference %.2f ns" % (direction, ", ".join(parts), ref))
EOF
