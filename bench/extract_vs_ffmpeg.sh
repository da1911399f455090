#!/usr/bin/env bash
# Times the frame extractor's path (extract_bench --extract: CAviReader and
# WriteFrameBmp for every frame) beside the ffmpeg command writing the same
# numbered BMP files, over 640 x 480 clips of 1000 frames: raw BGR24, MJPEG and
# MPEG-4 part 2. Both write into fresh folders side by side in one work folder.
#
#   bench/extract_vs_ffmpeg.sh [build dir (build/release)] [work dir (a new temp dir)] [rounds (3)]
#
# Prints a Markdown table: median wall time of each, their ratio, the peak
# resident memory of each (from /usr/bin/time -v), and for the raw clip whether
# every BMP file's pixel rows equal ffmpeg's.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-$(mktemp -d)}
rounds=${3:-3}
frames=1000
bench="$build/bench/extract_bench"
[ -x "$bench" ] || { echo "no $bench: build the release preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
mkdir -p "$work"

declare -A options=(
  [raw_bgr24]="-c:v rawvideo -pix_fmt bgr24"
  [mjpeg]="-c:v mjpeg -q:v 3"
  [mpeg4]="-c:v mpeg4 -q:v 4"
)
clips=(raw_bgr24 mjpeg mpeg4)

for clip in "${clips[@]}"; do
  [ -f "$work/$clip.avi" ] || ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v $frames ${options[$clip]} "$work/$clip.avi"
done

# run <label> <command...>: runs in a fresh folder $work/out-<label>, prints "seconds kilobytes".
run() {
  local label=$1; shift
  rm -rf "$work/out-$label"; mkdir -p "$work/out-$label"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time-$label" "$@" >/dev/null 2>"$work/err-$label" \
    || { cat "$work/err-$label" >&2; exit 1; }
  cat "$work/time-$label"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "| clip | ffmpeg wall | ours wall | ours / ffmpeg | ffmpeg peak RSS | ours peak RSS | pixel rows |"
echo "|---|---|---|---|---|---|---|"
for clip in "${clips[@]}"; do
  ffmpeg_times=(); ours_times=(); ffmpeg_rss=0; ours_rss=0
  for ((r = 0; r < rounds; ++r)); do
    # Each goes first in every other round.
    for side in $( ((r % 2)) && echo "ours ffmpeg" || echo "ffmpeg ours"); do
      if [ "$side" = ffmpeg ]; then
        read -r t m < <(run ffmpeg ffmpeg -nostdin -loglevel error -y -i "$work/$clip.avi" \
          -start_number 0 "$work/out-ffmpeg/f%04d.bmp")
        ffmpeg_times+=("$t"); (( m > ffmpeg_rss )) && ffmpeg_rss=$m
      else
        read -r t m < <(run ours "$bench" --extract "$work/$clip.avi" "$work/out-ours/f")
        ours_times+=("$t"); (( m > ours_rss )) && ours_rss=$m
      fi
    done
  done
  tf=$(printf '%s\n' "${ffmpeg_times[@]}" | median)
  to=$(printf '%s\n' "${ours_times[@]}" | median)
  rows="-"
  if [ "$clip" = raw_bgr24 ]; then
    rows=identical
    count=$(ls "$work/out-ffmpeg" | wc -l)
    [ "$count" -eq $frames ] && [ "$(ls "$work/out-ours" | wc -l)" -eq $frames ] || rows="file count differs"
    for f in "$work"/out-ffmpeg/*.bmp; do
      # Both are 24-bit files whose rows start at byte 54.
      cmp -s -i 54 "$f" "$work/out-ours/$(basename "$f")" || { rows="differ: $(basename "$f")"; break; }
    done
  fi
  printf '| %s | %.2f s | %.2f s | %.2f | %d MB | %d MB | %s |\n' "$clip" "$tf" "$to" \
    "$(awk -v a="$to" -v b="$tf" 'BEGIN {print a / b}')" $((ffmpeg_rss / 1024)) $((ours_rss / 1024)) "$rows"
  rm -rf "$work/out-ffmpeg" "$work/out-ours"
done
