# A virtual display for the benchmarks that drive the desktop programs as a
# user does. `start_xvfb <work dir>` starts Xvfb (1280 x 1024, no window
# manager), points DISPLAY, QT_QPA_PLATFORM and XDG_RUNTIME_DIR at it, and ends
# it, and every process whose id the caller adds to the array `pids`, when the
# script exits. `window <caption>` prints the id of the mapped window with
# exactly that caption, waiting up to 15 s. Sourced by gui_xvfb.sh and
# rle_memory.sh.
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

start_xvfb() {
  local work=$1
  trap cleanup EXIT
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for ((i = 0; i < 100; ++i)); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")" >&2; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

window() {
  local id
  for ((i = 0; i < 300; ++i)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.05
  done
  echo "no window \"$1\"" >&2
  exit 1
}
