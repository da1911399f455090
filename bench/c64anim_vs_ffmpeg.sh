#!/usr/bin/env bash
# Times c64anim's clip to animation beside decoding alone and beside the road
# through the same cores, over 640 x 480 clips of 1000 frames (MJPEG, MPEG-4
# part 2, H.264), all in tmpfs:
#   decode  ffmpeg -threads 8 -i CLIP -f null -  (the decoder threads ours has)
#   ours    c64anim convert CLIP -o OUT.ani -q
#   road    c64anim extract CLIP -o DIR/f -q, then c64anim convert DIR -o OUT.ani -q
# Each round runs the three in turn, the order rotating from round to round;
# the ratios are taken within a round (paired) and their medians printed;
# decode / road is the floor under c64anim / road. Then the peak memory of one
# clip (resident, /usr/bin/time's maximum), of the H.264 clip copied into MP4
# and MKV, of an H.264 clip of 6000 frames (AVI and MP4), and of a batch of 8
# H.264 clips at -j 1, 2 and 4 (proportional set sizes summed over the batch's
# processes, and the largest resident size of one). 0 rounds: the memory
# alone.
#
#   bench/c64anim_vs_ffmpeg.sh [build dir (build/release)] [work dir (/dev/shm/c64anim-bench)] [rounds (5)]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-/dev/shm/c64anim-bench}
rounds=${3:-5}
frames=1000
c64anim="$build/cli/c64anim"
[ -x "$c64anim" ] || { echo "no $c64anim: build the release preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
mkdir -p "$work"

declare -A options=(
  [mjpeg]="-c:v mjpeg -q:v 3"
  [mpeg4]="-c:v mpeg4 -q:v 4"
  [h264]="-c:v libx264 -preset medium -crf 23"
)
clips=(mjpeg mpeg4 h264)
for clip in "${clips[@]}"; do
  [ -f "$work/$clip.avi" ] || ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v $frames ${options[$clip]} "$work/$clip.avi"
done

# seconds <command...>: wall time of the command, its output thrown away.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}'
}
# c64anim's clip decoder has 8 threads (MJPEG's decoder has none).
decode() { seconds ffmpeg -nostdin -loglevel error -threads 8 -i "$work/$1.avi" -f null -; }
ours() { rm -f "$work/ours.ani"; seconds "$c64anim" convert "$work/$1.avi" -o "$work/ours.ani" -q; }
road() {
  rm -rf "$work/frames" "$work/road.ani"; mkdir "$work/frames"
  local a b
  a=$(seconds "$c64anim" extract "$work/$1.avi" -o "$work/frames/f" -q)
  b=$(seconds "$c64anim" convert "$work/frames" -o "$work/road.ani" -q)
  rm -rf "$work/frames"
  awk -v a="$a" -v b="$b" 'BEGIN {printf "%.4f\n", a + b}'
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

if (( rounds > 0 )); then
  echo "| clip (1000 frames, 640 x 480) | decode alone | c64anim | road | c64anim / decode | c64anim / road | decode / road | same bytes as the road |"
  echo "|---|---|---|---|---|---|---|---|"
  for clip in "${clips[@]}"; do
    d=(); o=(); r=(); rd=(); rr=(); dr=()
    for ((i = 0; i < rounds; ++i)); do
      declare -A t=()
      case $((i % 3)) in
        0) order="decode ours road" ;;
        1) order="ours road decode" ;;
        *) order="road decode ours" ;;
      esac
      for side in $order; do t[$side]=$($side "$clip"); done
      d+=("${t[decode]}"); o+=("${t[ours]}"); r+=("${t[road]}")
      rd+=("$(awk -v a="${t[ours]}" -v b="${t[decode]}" 'BEGIN {print a / b}')")
      rr+=("$(awk -v a="${t[ours]}" -v b="${t[road]}" 'BEGIN {print a / b}')")
      dr+=("$(awk -v a="${t[decode]}" -v b="${t[road]}" 'BEGIN {print a / b}')")
      unset t
    done
    # The last round's two animation files.
    same=$(cmp -s "$work/ours.ani" "$work/road.ani" && echo yes || echo NO)
    printf '| %s | %.3f s | %.3f s | %.3f s | %.2f | %.2f | %.2f | %s |\n' "$clip" \
      "$(printf '%s\n' "${d[@]}" | median)" "$(printf '%s\n' "${o[@]}" | median)" \
      "$(printf '%s\n' "${r[@]}" | median)" "$(printf '%s\n' "${rd[@]}" | median)" \
      "$(printf '%s\n' "${rr[@]}" | median)" "$(printf '%s\n' "${dr[@]}" | median)" "$same"
  done
fi

# peak_kb <field> <command...>: the largest sum of a field of smaps_rollup
# over the command and all its descendants, sampled every 20 ms: Pss, the
# proportional set size (shared library pages divided among the processes that
# map them, this machine's other programs too), or Anonymous, the memory that
# maps no file (heap, stacks, FFmpeg's pictures).
peak_kb() {
  local field=$1
  shift
  "$@" >/dev/null 2>&1 &
  local root=$! peak=0 sum pids kb
  while kill -0 "$root" 2>/dev/null; do
    pids=$(ps -e -o pid=,ppid= | awk -v root="$root" '
      { parent[$1] = $2 }
      END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q];
                                 if (q == root) print p } }')
    sum=0
    for pid in $pids; do
      kb=$(awk -v f="$field:" '$1 == f {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || true)
      sum=$((sum + ${kb:-0}))
    done
    (( sum > peak )) && peak=$sum
    sleep 0.02
  done
  wait "$root" || true
  echo "$peak"
}

echo
echo "| peak memory | MB |"
echo "|---|---|"
# The H.264 stream in other containers, and a clip of 6000 frames.
for container in mp4 mkv; do
  [ -f "$work/h264.$container" ] ||
    ffmpeg -nostdin -loglevel error -fflags +genpts -i "$work/h264.avi" -c copy "$work/h264.$container"
done
[ -f "$work/h264-6000.avi" ] || ffmpeg -nostdin -loglevel error -y \
  -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 6000 ${options[h264]} "$work/h264-6000.avi"
[ -f "$work/h264-6000.mp4" ] ||
  ffmpeg -nostdin -loglevel error -fflags +genpts -i "$work/h264-6000.avi" -c copy "$work/h264-6000.mp4"
for clip in mjpeg.avi mpeg4.avi h264.avi h264.mp4 h264.mkv h264-6000.avi h264-6000.mp4; do
  /usr/bin/time -f "%M" -o "$work/rss" "$c64anim" convert "$work/$clip" -o "$work/ours.ani" -q
  printf '| one clip, %s: resident (shared libraries included) | %d |\n' "$clip" $(($(cat "$work/rss") / 1024))
done
mkdir -p "$work/batch" "$work/anis"
for k in 1 2 3 4 5 6 7 8; do ln -sf "$work/h264.avi" "$work/batch/clip$k.avi"; done
for j in 1 2 4; do
  rm -f "$work/anis"/*.ani
  printf '| batch of 8 H.264 clips, -j %d: proportional, all processes | %d |\n' "$j" \
    $(($(peak_kb Pss "$c64anim" convert "$work"/batch/*.avi -o "$work/anis" -j "$j" -q) / 1024))
  rm -f "$work/anis"/*.ani
  printf '| batch of 8 H.264 clips, -j %d: anonymous, all processes | %d |\n' "$j" \
    $(($(peak_kb Anonymous "$c64anim" convert "$work"/batch/*.avi -o "$work/anis" -j "$j" -q) / 1024))
  rm -f "$work/anis"/*.ani
  /usr/bin/time -f "%M" -o "$work/rss" "$c64anim" convert "$work"/batch/*.avi -o "$work/anis" -j "$j" -q
  printf '| batch of 8 H.264 clips, -j %d: resident, the largest process | %d |\n' "$j" $(($(cat "$work/rss") / 1024))
done
rm -rf "$work/batch" "$work/anis" "$work/ours.ani" "$work/road.ani"
