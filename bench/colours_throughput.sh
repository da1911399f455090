#!/usr/bin/env bash
# The speed of c64anim convert's whole-frame and colour options beside its
# default conversion (the converter's window, brightness bands) of the same
# clip: 640 x 480 clips of 1000 frames (MJPEG, MPEG-4 part 2, H.264, as
# bench/c64anim_vs_ffmpeg.sh makes them) and a 1920 x 1080 H.264 clip of 300,
# in tmpfs. Each round runs every variant once, the order rotating from round
# to round; each variant's time over the default's is taken within a round
# and the medians printed (goal: --fit with a dither at least half the
# default's speed, a ratio of at most 2).
#
#   bench/colours_throughput.sh [build dir (build/release)] [work dir (/dev/shm/c64anim-bench)] [rounds (5)]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-/dev/shm/c64anim-bench}
rounds=${3:-5}
c64anim="$build/cli/c64anim"
[ -x "$c64anim" ] || { echo "no $c64anim: build the release preset first" >&2; exit 1; }
mkdir -p "$work"

declare -A options=(
  [mjpeg]="-c:v mjpeg -q:v 3"
  [mpeg4]="-c:v mpeg4 -q:v 4"
  [h264]="-c:v libx264 -preset medium -crf 23"
  [h264-1080p]="-c:v libx264 -preset medium -crf 23"
)
clips=(mjpeg mpeg4 h264 h264-1080p)
for clip in "${clips[@]}"; do
  size=640x480 frames=1000
  [ "$clip" = h264-1080p ] && size=1920x1080 frames=300
  [ -f "$work/$clip.avi" ] || ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i testsrc2=size=$size:rate=25 -frames:v $frames ${options[$clip]} "$work/$clip.avi"
done

variants=("default" "--fit" "--fit --colours nearest" "--fit --dither ordered" "--fit --dither diffusion")
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}'
}
run() {  # run CLIP VARIANT
  local extra=$2
  [ "$extra" = default ] && extra=
  rm -f "$work/colours.ani"
  # shellcheck disable=SC2086
  seconds "$c64anim" convert "$work/$1.avi" -o "$work/colours.ani" -q $extra
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

header="| clip |"
rule="|---|"
for v in "${variants[@]}"; do header="$header $v |"; rule="$rule---|"; done
echo "$header"
echo "$rule"
n=${#variants[@]}
for clip in "${clips[@]}"; do
  declare -A times=() ratios=()
  for ((i = 0; i < rounds; ++i)); do
    declare -A t=()
    for ((k = 0; k < n; ++k)); do
      v=${variants[$(((k + i) % n))]}
      t[$v]=$(run "$clip" "$v")
    done
    for v in "${variants[@]}"; do
      times[$v]+="${t[$v]} "
      ratios[$v]+="$(awk -v a="${t[$v]}" -v b="${t[default]}" 'BEGIN {print a / b}') "
    done
    unset t
  done
  row="| $clip |"
  for v in "${variants[@]}"; do
    s=$(tr ' ' '\n' <<<"${times[$v]}" | grep . | median)
    r=$(tr ' ' '\n' <<<"${ratios[$v]}" | grep . | median)
    if [ "$v" = default ]; then row="$row ${s} s |"; else row="$row ${s} s (× $(printf '%.2f' "$r")) |"; fi
  done
  echo "$row"
  unset times ratios
done
