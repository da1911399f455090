#!/usr/bin/env bash
# Runs the window run and its read-only baseline in one process and prints
# the ratio of their times: bench/form1_compare.sh [build dir, default build/release]
set -euo pipefail
build=${1:-build/release}
json=$("$build/bench/form1_bench" --benchmark_format=json --benchmark_repetitions=3 \
       --benchmark_report_aggregates_only=true 2>/dev/null)
python3 - "$json" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.loads(sys.argv[1])["benchmarks"]
        if b.get("aggregate_name") == "median"}
read, core, run = (runs[f"BM_{n}/iterations:5"] for n in ("ReadFiles", "CoreOnly", "WindowRun"))
print(f"1000 files of 320 x 240, 24 bits (median of 3 x 5 iterations):")
print(f"  read only   {read:8.1f} ms")
print(f"  core only   {core:8.1f} ms  (load, ConvertFrame, WriteFrame; no window)")
print(f"  window run  {run:8.1f} ms")
print(f"  ratio       {run / read:8.2f} (goal: at most 2)")
PY
