#!/usr/bin/env bash
# The two desktop programs timed as a user runs them: in a real X server (Xvfb,
# no window manager), driven with xdotool, each run timed from the last key
# (Enter) to its end, beside the floor it is judged against, in pairs whose
# order alternates; the medians of the pairs' ratios, with the smallest and the
# largest pair in brackets.
#
#   bench/gui_xvfb.sh tessaro [build dir] [work dir] [rounds (14)]
#     1000 frame files of 640 x 480 (24-bit, written by c64anim extract from
#     a clip ffmpeg makes) in the work folder; tessaro started there, the first file clicked, Shift+End, Convert,
#     the output's path typed into the save dialog, Enter. The run ends when the
#     animation file is closed (inotify). Floor: `form1_bench --floor` reading
#     the headers and the window's 50 rows of every file.
#   bench/gui_xvfb.sh kelvado [build dir] [work dir] [rounds (7)] [clips...]
#     The clips of bench/extract_vs_ffmpeg.sh (made there with ffmpeg, or made
#     here alike); kelvado given the clip and a prefix in a fresh folder, Enter,
#     the proposed range taken with Enter. The run ends when kelvado's process
#     has ended (its window gone, every file written). Beside it: ffmpeg writing
#     the same BMP files, and ffmpeg decoding alone (-f null).
#
# Give a work folder in tmpfs (/dev/shm) to judge the programs, one on the disk
# to see what the disk adds.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:?"tessaro or kelvado"}
build=${2:-build/release}
work=${3:-$(mktemp -d)}
rounds=${4:-$([ "$program" = tessaro ] && echo 14 || echo 7)}
shift $(($# < 4 ? $# : 4))
for tool in Xvfb xdotool ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
mkdir -p "$work"

source bench/xvfb.sh
start_xvfb "$work"

# timed_enter <what> <path> [pid]: presses Enter in the focused window (an
# XTest key event, the clock started as it is sent) and prints the seconds
# until the file <path> is closed after a write (what "close") or until
# process <pid> has ended (what "exit").
timed_enter() {
  python3 - "$@" <<'PY'
import ctypes, os, select, struct, sys, time
what, path = sys.argv[1], sys.argv[2]
libc = ctypes.CDLL(None, use_errno=True)
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)
keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Return"))
IN_CLOSE_WRITE = 0x8
if what == "close":
    fd = libc.inotify_init1(os.O_CLOEXEC)
    libc.inotify_add_watch(fd, os.path.dirname(path).encode(), IN_CLOSE_WRITE)
else:
    fd = os.pidfd_open(int(sys.argv[3]))
start = time.monotonic()
xtst.XTestFakeKeyEvent(display, keycode, 1, 0)
x11.XFlush(display)
xtst.XTestFakeKeyEvent(display, keycode, 0, 0)
x11.XFlush(display)
name = os.path.basename(path).encode()
while True:
    select.select([fd], [], [], 600)
    if what == "exit":
        break
    data = os.read(fd, 65536)
    done = False
    while data:
        _, _, _, size = struct.unpack_from("iIII", data)
        if data[16:16 + size].rstrip(b"\0") == name:
            done = True
        data = data[16 + size:]
    if done:
        break
print(f"{time.monotonic() - start:.4f}")
PY
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
spread() { sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f-%.2f", lo, hi}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {print a / b}'; }

if [ "$program" = tessaro ]; then
  frames=$work/frames
  if [ ! -e "$frames/f0999.bmp" ]; then
    # Written as the extractor writes them (how a file was written changes how
    # fast the system reads it back: ffmpeg's files, written in small pieces,
    # read up to 1.5 x slower here).
    mkdir -p "$frames"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 1000 \
      -c:v rawvideo -pix_fmt bgr24 "$work/frames.avi"
    "$build/cli/c64anim" extract "$work/frames.avi" -o "$frames/f" -q
    rm -f "$work/frames.avi"
  fi
  (cd "$frames" && exec "$OLDPWD/$build/converter/tessaro") >"$work/tessaro.log" 2>&1 &
  pids+=($!)
  form=$(window "Mosaiko converter V0.1")
  xdotool windowfocus --sync "$form"
  # The first file (the list lies at 32, 48, rows of 16 pixels), then to the end.
  xdotool mousemove --window "$form" 100 57 click 1
  xdotool key shift+End
  ratios=() runs=() floors=()
  for ((r = 0; r < rounds; ++r)); do
    out=$work/run$r.ani
    floor=""
    ((r % 2)) && floor=$("$build/bench/form1_bench" --floor "$frames")
    xdotool mousemove --window "$form" 80 257 click 1  # Convert
    save=$(window "Save As")
    xdotool windowfocus --sync "$save"
    xdotool type --delay 5 "$out"
    took=$(timed_enter close "$out")
    [ -z "$floor" ] && floor=$("$build/bench/form1_bench" --floor "$frames")
    [ "$(stat -c %s "$out")" = $((1000 * 2048)) ] || { echo "run $r: not 1000 frames" >&2; exit 1; }
    rm -f "$out"
    xdotool windowfocus --sync "$form"
    runs+=("$took") floors+=("$floor") ratios+=("$(ratio "$took" "$floor")")
    [ -z "${GUI_XVFB_VERBOSE:-}" ] || echo "round $r: run $took s, floor $floor s" >&2
    sleep 0.3  # the dialog gone, the bar drawn empty
  done
  printf '| tessaro in Xvfb, 1000 files of 640 x 480 | run %.1f ms | floor %.1f ms | run / floor %.2f (%s) |\n' \
    "$(printf '%s\n' "${runs[@]}" | median | awk '{print $1 * 1000}')" \
    "$(printf '%s\n' "${floors[@]}" | median | awk '{print $1 * 1000}')" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | spread)"
  exit 0
fi

# kelvado
source bench/clips.sh
clips=("$@")
[ ${#clips[@]} -gt 0 ] || clips=(raw_480 mjpeg_480 mpeg4_480 h264_480 mjpeg_1080 h264_1080)
make_clips "$work"

kelvado_run() {
  local clip=$1 out=$work/out-kelvado
  rm -rf "$out" && mkdir -p "$out" && sync
  "$build/extractor/kelvado" >"$work/kelvado.log" 2>&1 &
  local pid=$!
  local main
  main=$(window Kelvado)
  xdotool windowfocus --sync "$main"
  # The focus starts on "Convert"; Tab reaches "Exit", the source edit,
  # "Browse", then the destination edit.
  xdotool key --delay 20 Tab Tab
  xdotool type --delay 2 "$work/$clip.avi"
  xdotool key --delay 20 Tab Tab
  xdotool type --delay 2 "$out/f"
  xdotool key Return
  local range
  range=$(window Convert)
  xdotool windowfocus --sync "$range"
  timed_enter exit "$out" "$pid"
  wait "$pid" || true
  [ "$(find "$out" -name 'f*.bmp' | wc -l)" = "${clip_frames[$clip]}" ] ||
    { echo "kelvado wrote $(ls "$out" | wc -l) files of $clip" >&2; exit 1; }
}
ffmpeg_run() {
  local out=$work/out-ffmpeg
  rm -rf "$out" && mkdir -p "$out" && sync
  local start end
  start=$(date +%s.%N)
  if [ "$2" = bmp ]; then
    ffmpeg -nostdin -loglevel error -y -i "$work/$1.avi" -start_number 0 "$out/f%04d.bmp"
  else
    ffmpeg -nostdin -loglevel error -i "$work/$1.avi" -f null -
  fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}'
}

echo "| clip | kelvado in Xvfb | ffmpeg to BMP | kelvado / ffmpeg to BMP | ffmpeg -f null | kelvado / decoding alone |"
echo "|---|---|---|---|---|---|"
for clip in "${clips[@]}"; do
  bmp=() null=() ours=() to_bmp=() to_null=()
  for ((r = 0; r < rounds; ++r)); do
    if ((r % 2)); then
      b=$(ffmpeg_run "$clip" bmp); n=$(ffmpeg_run "$clip" null); k=$(kelvado_run "$clip")
    else
      k=$(kelvado_run "$clip"); b=$(ffmpeg_run "$clip" bmp); n=$(ffmpeg_run "$clip" null)
    fi
    ours+=("$k") bmp+=("$b") null+=("$n")
    to_bmp+=("$(ratio "$k" "$b")") to_null+=("$(ratio "$k" "$n")")
  done
  decode=- decode_ratio=-
  if [ "${clip%%_*}" != raw ]; then
    decode=$(printf '%.2f s' "$(printf '%s\n' "${null[@]}" | median)")
    decode_ratio=$(printf '%.2f (%s)' "$(printf '%s\n' "${to_null[@]}" | median)" \
      "$(printf '%s\n' "${to_null[@]}" | spread)")
  fi
  printf '| %s | %.2f s | %.2f s | %.2f (%s) | %s | %s |\n' "$clip" \
    "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${bmp[@]}" | median)" \
    "$(printf '%s\n' "${to_bmp[@]}" | median)" "$(printf '%s\n' "${to_bmp[@]}" | spread)" \
    "$decode" "$decode_ratio"
done
