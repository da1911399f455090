#!/usr/bin/env bash
# The clip path once under valgrind's memcheck, which sees inside FFmpeg and
# libswscale where the sanitizers cannot: a small MPEG-4 clip with B-frames
# 426 pixels wide (no multiple of 16) converted with the window scrolled, and its frames
# extracted. Any invalid access or definite leak fails.
#   valgrind.sh <c64anim> <work dir>
set -euo pipefail

c64anim=$1 work=$2
for tool in valgrind ffmpeg; do
    command -v "$tool" >/dev/null || { echo "valgrind: $tool not found, skipped"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work/frames"
cd "$work"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=426x240:rate=25 -frames:v 12 \
    -c:v mpeg4 -bf 2 -f avi clip.avi
memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite)
"${memcheck[@]}" "$c64anim" convert clip.avi -o clip.ani --from 2 --col 40 --row 60 -q
[ "$(stat -c %s clip.ani)" = $((10 * 2048)) ] || { echo "valgrind: clip.ani is not 10 frames"; exit 1; }
"${memcheck[@]}" "$c64anim" extract clip.avi -o frames/f --to 3 -q
[ "$(ls frames | wc -l)" = 4 ] || { echo "valgrind: not 4 frame files"; exit 1; }
echo "valgrind: convert and extract clean"
