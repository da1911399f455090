#!/usr/bin/env bash
# Both programs ignore SIGXFSZ from their start, so that a file-size limit gives
# the ordinary write error (the byte-file and file tests show what follows):
# each is started on Qt's offscreen platform and its ignored signals are read
# from /proc while it runs.
#   filesizesignal_test.sh <kelvado> <tessaro>
set -euo pipefail

sigxfsz=$(kill -l XFSZ)
status=0
for program in "$@"; do
    QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>&1 &
    pid=$!
    verdict="does not ignore SIGXFSZ"
    # main sets it first thing; a few seconds cover a slow start.
    for _ in $(seq 100); do
        ignored=$(awk '/^SigIgn:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || {
            verdict="ended before its window was up"
            break
        }
        if (( (16#$ignored >> (sigxfsz - 1)) & 1 )); then
            verdict="ignores SIGXFSZ"
            break
        fi
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$program: $verdict"
    [ "$verdict" = "ignores SIGXFSZ" ] || status=1
done
exit "$status"
