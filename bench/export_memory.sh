#!/usr/bin/env bash
# The peak memory and the time of c64anim's export, per format at scales 1, 4
# and 12, of an animation of 200 frames: 100 of cells in random colours (the
# worst case for a video codec), then 100 of moving bars, each made by c64anim
# convert from a clip that ffmpeg draws. The PNG series exports the first 50
# frames. Peak memory is the resident maximum /usr/bin/time reports (shared
# libraries included; `c64anim --version` alone shows what the program maps
# before it does anything), printed beside the size of one RGB picture.
#
#   bench/export_memory.sh [build dir (build/release)] [work dir (/dev/shm/export-memory)]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-/dev/shm/export-memory}
c64anim="$build/cli/c64anim"
[ -x "$c64anim" ] || { echo "no $c64anim: build the release preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
mkdir -p "$work"

if [ ! -f "$work/anim.ani" ]; then
  ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "nullsrc=size=80x50:rate=25,format=rgb24,geq=r='random(1)*255':g='random(2)*255':b='random(3)*255'" \
    -frames:v 100 -c:v rawvideo -pix_fmt bgr24 "$work/noise.avi"
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x200:rate=25 -frames:v 100 \
    -c:v mjpeg -q:v 2 "$work/drawn.avi"
  "$c64anim" convert "$work/noise.avi" -o "$work/noise.ani" -q
  "$c64anim" convert "$work/drawn.avi" -o "$work/drawn.ani" -q --col 50 --row 50
  cat "$work/noise.ani" "$work/drawn.ani" >"$work/anim.ani"
fi

# peak <output> <scale> [options...]: "<peak KB> <seconds>" of one export.
peak() {
  local out=$1 scale=$2
  shift 2
  rm -f "$work"/out*
  /usr/bin/time -f "%M %e" -o "$work/time" "$c64anim" export "$work/anim.ani" -o "$work/$out" \
    --scale "$scale" -q "$@"
  cat "$work/time"
}

/usr/bin/time -f "%M" -o "$work/time" "$c64anim" --version >/dev/null
echo "c64anim --version alone: $(($(cat "$work/time") / 1024)) MB"
echo "| format | scale | peak MB | seconds | peak / one RGB picture |"
echo "|---|---|---|---|---|"
for format in gif mp4 webm png; do
  for scale in 1 4 12; do
    if [ $format = png ]; then
      read -r kb s < <(peak "out%04d.png" "$scale" --to 49)
    else
      read -r kb s < <(peak "out.$format" "$scale")
    fi
    picture=$((320 * scale * 200 * scale * 3))
    awk -v f=$format -v k="$scale" -v kb="$kb" -v s="$s" -v p=$picture \
      'BEGIN {printf "| %s | %d | %.0f | %.1f | %.1f |\n", f, k, kb / 1024, s, kb * 1024 / p}'
  done
done
rm -f "$work"/out*
