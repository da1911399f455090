#!/usr/bin/env bash
# Runs the window run, the core alone and the floor of their reading in one
# process and prints the ratios of their times to the floor:
#   bench/form1_compare.sh [build dir, default build/release]
set -euo pipefail
build=${1:-build/release}
json=$("$build/bench/form1_bench" --benchmark_format=json --benchmark_repetitions=3 \
       --benchmark_report_aggregates_only=true 2>/dev/null)
python3 - "$json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.loads(sys.argv[1])["benchmarks"]
        if b.get("aggregate_name") == "median"}
def ms(name):
    return runs[name]["real_time"]
floor = ms("BM_WindowFloor/iterations:5")
rows = [
    ("floor: open, headers, the window's 50 rows, close", floor),
    ("whole files read", ms("BM_ReadFiles/iterations:5")),
    ("core on whole files, new output file", ms("BM_CoreWholeFiles/0/iterations:5")),
    ("ConvertFrame and WriteFrame alone, new output", ms("BM_ConvertAndWrite/0/iterations:5")),
    ("floor + ConvertFrame + WriteFrame",
     floor + ms("BM_ConvertAndWrite/0/iterations:5")),
    ("core: window rows, ConvertFrame, WriteFrame, new output", ms("BM_CoreOnly/0/iterations:5")),
    ("core, replacing the previous output", ms("BM_CoreOnly/1/iterations:5")),
    ("window run from the dialog's OK, new output", ms("BM_WindowRun/0/iterations:5/manual_time")),
    ("window run, replacing the previous output", ms("BM_WindowRun/1/iterations:5/manual_time")),
]
print("1000 files of 640 x 480, 24 bits; median of 3 x 5 iterations (ms a run = us a file)")
for label, t in rows:
    print(f"  {label:58s} {t:7.1f}  {t / floor:5.2f} x floor")
dialog = runs["BM_WindowRun/0/iterations:5/manual_time"].get("dialog_ms", 0)
print(f"  the save dialog, once a run, apart: {dialog:.1f} ms")
print("goals: core at most 1.5 x floor, window run at most 2 x floor (new output file)")
PY
