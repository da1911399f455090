#!/usr/bin/env bash
# Runs the window run, the core alone and the floor of their reading in one
# process and prints the ratios of their times to the floor; with several
# rounds, each row's range over the rounds and its median:
#   bench/form1_compare.sh [build dir (build/release)] [rounds (1)] [offscreen|xvfb]
# "xvfb" runs the window on a real X server (Xvfb, started here) instead of
# Qt's offscreen platform.
set -euo pipefail
build=${1:-build/release}
rounds=${2:-1}
platform=${3:-offscreen}

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
if [ "$platform" = xvfb ]; then
  command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 1; }
  display=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display" >/dev/null 2>&1 &
  pids+=($!)
  for ((i = 0; i < 100; ++i)); do [ -s "$display" ] && break; sleep 0.1; done
  [ -s "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(cat "$display")" QT_QPA_PLATFORM=xcb
  rm -f "$display"
else
  export QT_QPA_PLATFORM=offscreen
fi

results=$(mktemp)
for ((r = 0; r < rounds; ++r)); do
  "$build/bench/form1_bench" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null >>"$results"
  echo >>"$results"
done
python3 - "$results" "$platform" <<'PY'
import json, statistics, sys
text = open(sys.argv[1]).read()
decoder, at, rounds = json.JSONDecoder(), 0, []
while True:
    while at < len(text) and text[at].isspace():
        at += 1
    if at >= len(text):
        break
    document, at = decoder.raw_decode(text, at)
    rounds.append({b["run_name"]: b for b in document["benchmarks"]
                   if b.get("aggregate_name") == "median"})
rows = [
    ("floor: open, headers, the window's 50 rows, close", ["BM_WindowFloor/iterations:5"]),
    ("whole files read", ["BM_ReadFiles/iterations:5"]),
    ("core on whole files, new output file", ["BM_CoreWholeFiles/0/iterations:5"]),
    ("ConvertFrame and WriteFrame alone, new output", ["BM_ConvertAndWrite/0/iterations:5"]),
    ("floor + ConvertFrame + WriteFrame",
     ["BM_WindowFloor/iterations:5", "BM_ConvertAndWrite/0/iterations:5"]),
    ("core: window rows, ConvertFrame, WriteFrame, new output", ["BM_CoreOnly/0/iterations:5"]),
    ("core, replacing the previous output", ["BM_CoreOnly/1/iterations:5"]),
    ("window run from the dialog's OK, new output", ["BM_WindowRun/0/iterations:5/manual_time"]),
    ("window run, replacing the previous output", ["BM_WindowRun/1/iterations:5/manual_time"]),
]
def ms(run, names):
    return sum(run[name]["real_time"] for name in names)
print(f"1000 files of 640 x 480, 24 bits, {sys.argv[2]}; each round the median of 3 x 5 "
      f"iterations (ms a run = us a file); {len(rounds)} rounds")
for label, names in rows:
    times = [ms(run, names) for run in rounds]
    ratios = [ms(run, names) / ms(run, rows[0][1]) for run in rounds]
    if len(rounds) == 1:
        print(f"  {label:58s} {times[0]:7.1f}  {ratios[0]:5.2f} x floor")
    else:
        print(f"  {label:58s} {min(times):6.1f}-{max(times):6.1f}  {min(ratios):4.2f}-"
              f"{max(ratios):4.2f} x floor, median {statistics.median(ratios):4.2f}")
dialog = [run["BM_WindowRun/0/iterations:5/manual_time"].get("dialog_ms", 0) for run in rounds]
print(f"  the save dialog, once a run, apart: {statistics.median(dialog):.1f} ms")
print("goals: core at most 1.5 x floor, window run at most 2 x floor (new output file)")
PY
rm -f "$results"
