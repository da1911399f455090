#!/usr/bin/env bash
# The peak memory of loading a large RLE8 BMP file: 100 MB of one-pixel repeats
# (the code that costs most marks per byte), an image of 2^30 x 1 pixels.
# Resident peaks, the programs' own shared libraries included:
#   - `c64anim convert` of the file, and of the file given twice (the command
#     line drops each image before it loads the next): /usr/bin/time;
#   - tessaro on Xvfb, driven with xdotool: the file clicked (its preview), then
#     converted (while the run loads it, the preview's image stays, as a load
#     that fails must keep it): VmHWM of /proc/PID/status after each.
#
#   bench/rle_memory.sh [build dir (build/release)] [work dir (/dev/shm/rle-memory)]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-/dev/shm/rle-memory}
for tool in /usr/bin/time perl Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -x "$build/cli/c64anim" ] || { echo "no $build/cli/c64anim: build the release preset first" >&2; exit 1; }
mkdir -p "$work/rle"

big=$work/rle/big.bmp
if [ ! -f "$big" ]; then
  # File header, info header (BI_RLE8, 2^30 x 1), a grey colour table, then
  # the repeats (count 1, colour 7) and the end of the bitmap.
  perl -e '
    my $repeats = 50_000_000;
    my $data = 2 * $repeats + 2;
    my $offset = 14 + 40 + 1024;
    print pack("A2 V v v V", "BM", $offset + $data, 0, 0, $offset);
    print pack("V l l v v V V l l V V", 40, 1 << 30, 1, 1, 8, 1, $data, 0, 0, 256, 0);
    print pack("C4", $_, $_, $_, 0) for 0 .. 255;
    print "\x01\x07" x $repeats, "\x00\x01";
  ' >"$big"
fi
mb() { awk '{printf "%d", $1 / 1024}'; }

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | mb; }
echo "| what | resident peak, MB |"
echo "|---|---|"
echo "| \`c64anim --version\` (the program alone) | $(peak "$build/cli/c64anim" --version) |"
echo "| \`c64anim convert big.bmp\` ($(($(stat -c %s "$big") / 1000000)) MB) | $(peak "$build/cli/c64anim" convert "$big" -o "$work/one.ani" -q) |"
echo "| \`c64anim convert big.bmp big.bmp\` | $(peak "$build/cli/c64anim" convert "$big" "$big" -o "$work/two.ani" -q) |"

source bench/xvfb.sh
start_xvfb "$work"
hwm() { awk '/^VmHWM/ {printf "%d", $2 / 1024}' "/proc/$1/status"; }
# settle <pid>: waits until the process has used no processor time for 0.5 s.
settle() {
  local before after
  after=$(awk '{print $14 + $15}' "/proc/$1/stat")
  while :; do
    sleep 0.5
    before=$after after=$(awk '{print $14 + $15}' "/proc/$1/stat")
    [ "$before" = "$after" ] && return
  done
}

out=$work/tessaro.ani
rm -f "$out"
(cd "$work/rle" && exec "$OLDPWD/$build/converter/tessaro") >"$work/tessaro.log" 2>&1 &
tessaro=$!
pids+=($tessaro)
form=$(window "Mosaiko converter V0.1")
xdotool windowfocus --sync "$form"
echo "| tessaro as it starts | $(hwm $tessaro) |"
xdotool mousemove --window "$form" 100 57 click 1  # the file (the list's first row)
settle $tessaro
echo "| tessaro, big.bmp clicked (its preview) | $(hwm $tessaro) |"
xdotool mousemove --window "$form" 80 257 click 1  # Convert
save=$(window "Save As")
xdotool windowfocus --sync "$save"
xdotool type --delay 5 "$out"
xdotool key Return
for ((i = 0; i < 600; ++i)); do
  [ "$(stat -c %s "$out" 2>/dev/null || echo 0)" = 2048 ] && break
  sleep 0.1
done
[ "$(stat -c %s "$out" 2>/dev/null || echo 0)" = 2048 ] || { echo "tessaro wrote no frame" >&2; exit 1; }
settle $tessaro
echo "| tessaro, then converted | $(hwm $tessaro) |"
