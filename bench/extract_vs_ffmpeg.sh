#!/usr/bin/env bash
# Times the frame extractor's run (extract_bench --extract: CAviReader::Open,
# then every frame taken and handed to the frame file writers, as the
# extraction run does without its dialogs) beside the ffmpeg command writing the same numbered BMP
# files, and beside ffmpeg decoding alone (ffmpeg -i clip -f null -), over clips
# ffmpeg makes: 1000 frames of 640 x 480 (raw BGR24, MJPEG, MPEG-4 part 2,
# H.264) and 300 frames of 1920 x 1080 (MJPEG, H.264). Clips and frame folders
# lie in the work folder: give one in tmpfs (/dev/shm) to judge the program,
# one on the disk to see what the disk adds. With EXTRACT_WITH=c64anim the run
# of ours is `c64anim extract clip -o prefix` instead; EXTRACT_WRITERS=n has
# extract_bench write on n threads (0: on the reading thread) instead of the
# extraction's own count.
#
#   bench/extract_vs_ffmpeg.sh [build dir (build/release)] [work dir (a new temp dir)] [pairs (5)] [clips...]
#
# Each pair is a run of ours and a run of the other, in alternating order, with
# `sync` before each; the table gives the medians of the pairs' ratios (a ratio
# of two separate medians moves with the machine's load between the runs), the
# median wall times, and the largest peak resident memory (from /usr/bin/time);
# beside each median ratio the smallest and largest of its pairs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-$(mktemp -d)}
pairs=${3:-5}
shift $(($# < 3 ? $# : 3))
bench="$build/bench/extract_bench"
[ "${EXTRACT_WITH:-}" = c64anim ] && bench="$build/cli/c64anim"
[ -x "$bench" ] || { echo "no $bench: build the release preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
mkdir -p "$work"

source bench/clips.sh
clips=("$@")
[ ${#clips[@]} -gt 0 ] || clips=(raw_480 mjpeg_480 mpeg4_480 h264_480 mjpeg_1080 h264_1080)
make_clips "$work"

# run <label> <command...>: in a fresh folder $work/out-<label>; prints "seconds kilobytes".
run() {
  local label=$1; shift
  rm -rf "$work/out-$label"; mkdir -p "$work/out-$label"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time-$label" "$@" >/dev/null 2>"$work/err-$label" \
    || { cat "$work/err-$label" >&2; exit 1; }
  tail -n 1 "$work/time-$label"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

ours() {
  if [ "${EXTRACT_WITH:-}" = c64anim ]; then
    run ours "$bench" extract "$work/$1.avi" -o "$work/out-ours/f" -q
  else
    run ours "$bench" --extract "$work/$1.avi" "$work/out-ours/f" ${EXTRACT_WRITERS:-}
  fi
}
bmp() { run other ffmpeg -nostdin -loglevel error -y -i "$work/$1.avi" -start_number 0 "$work/out-other/f%04d.bmp"; }
decode() { run other ffmpeg -nostdin -loglevel error -i "$work/$1.avi" -f null -; }

# spread: the smallest and the largest ratio, "lo-hi".
spread() { sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f-%.2f", lo, hi}'; }

# pairs <clip> <other>: prints "ratio median, our median, other's median, our peak, other's
# peak, ratio spread".
paired() {
  local clip=$1 other=$2 ratios=() mine=() theirs=() our_rss=0 their_rss=0 t m u n
  for ((r = 0; r < pairs; ++r)); do
    if ((r % 2)); then
      read -r t m < <($other "$clip"); read -r u n < <(ours "$clip")
    else
      read -r u n < <(ours "$clip"); read -r t m < <($other "$clip")
    fi
    ratios+=("$(awk -v a="$u" -v b="$t" 'BEGIN {print a / b}')")
    mine+=("$u"); theirs+=("$t")
    ((n > our_rss)) && our_rss=$n; ((m > their_rss)) && their_rss=$m
  done
  echo "$(printf '%s\n' "${ratios[@]}" | median) $(printf '%s\n' "${mine[@]}" | median)" \
    "$(printf '%s\n' "${theirs[@]}" | median) $((our_rss / 1024)) $((their_rss / 1024))" \
    "$(printf '%s\n' "${ratios[@]}" | spread)"
}

echo "| clip | frames | ours | ffmpeg to BMP | ours / ffmpeg | ffmpeg -f null | ours / decoding alone | peak RSS ours / ffmpeg |"
echo "|---|---|---|---|---|---|---|---|"
for clip in "${clips[@]}"; do
  read -r ratio us them ourpeak theirpeak range < <(paired "$clip" bmp)
  if [ "${clip%%_*}" = raw ]; then
    floor="-"; floor_ratio="-"
  else
    read -r floor_ratio _ floor _ _ floor_range < <(paired "$clip" decode)
    floor=$(printf '%.2f s' "$floor"); floor_ratio=$(printf '%.2f (%s)' "$floor_ratio" "$floor_range")
  fi
  printf '| %s | %s × %s | %.2f s | %.2f s | %.2f (%s) | %s | %s | %d / %d MB |\n' "$clip" \
    "${clip_frames[$clip]}" "${clip_size[$clip]}" "$us" "$them" "$ratio" "$range" "$floor" \
    "$floor_ratio" "$ourpeak" "$theirpeak"
  rm -rf "$work/out-ours" "$work/out-other"
done
