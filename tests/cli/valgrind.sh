#!/usr/bin/env bash
# The clip path once under valgrind's memcheck, which sees inside FFmpeg and
# libswscale where the sanitizers cannot: a small MPEG-4 clip with B-frames
# 426 pixels wide (no multiple of 16) converted with the window scrolled, and its frames
# extracted; an MJPEG clip long enough for its frames to be read by several
# threads, converted and extracted (also over a size limit); both in a batch,
# with a file that is no clip, on threads side by side; an MP4 file of
# H.264 with B-frames, whole and cut short, through FFmpeg's own demuxer; the
# MPEG-4 and MJPEG clips read whole (--fit, --fill), in turn by the scaling
# threads and by the reading threads; an AVI file of H.264 with bytes flipped,
# whose damage the decoder's threads report; an export stopped by a signal. Any
# invalid access or definite leak fails.
#   valgrind.sh <c64anim> <work dir> <damageclip>
set -euo pipefail

c64anim=$1 work=$2 damage=$3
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
"${memcheck[@]}" "$c64anim" convert clip.avi -o fit.ani --fit --dither diffusion -q
[ "$(stat -c %s fit.ani)" = $((12 * 2048)) ] || { echo "valgrind: fit.ani is not 12 frames"; exit 1; }
[ "$(ls frames | wc -l)" = 4 ] || { echo "valgrind: not 4 frame files"; exit 1; }
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=104x62:rate=25 -frames:v 80 \
    -c:v mjpeg -f avi mjpeg.avi
"${memcheck[@]}" "$c64anim" convert mjpeg.avi -o mjpeg.ani --from 3 --col 100 -q
[ "$(stat -c %s mjpeg.ani)" = $((77 * 2048)) ] || { echo "valgrind: mjpeg.ani is not 77 frames"; exit 1; }
"${memcheck[@]}" "$c64anim" convert mjpeg.avi -o fill.ani --fill --dither ordered -q
[ "$(stat -c %s fill.ani)" = $((80 * 2048)) ] || { echo "valgrind: fill.ani is not 80 frames"; exit 1; }
# A batch, two clips at a time on threads of one process, one of them no clip:
# the others as converted alone.
mkdir batch
echo "not a video" >notes.avi
status=0
"${memcheck[@]}" "$c64anim" convert mjpeg.avi notes.avi clip.avi -o batch -j 2 --from 3 --col 100 -q \
    2>batch.txt || status=$?
[ "$status" = 1 ] && cmp -s batch/mjpeg.ani mjpeg.ani && [ "$(stat -c %s batch/clip.ani)" = $((9 * 2048)) ] ||
    { echo "valgrind: the batch ended with status $status, and: $(cat batch.txt)"; exit 1; }
# Its frames written side by side, and a run whose every frame file is over a
# size limit (the writers fail, their files are removed, the first is written
# again in turn).
mkdir mjpeg
"${memcheck[@]}" "$c64anim" extract mjpeg.avi -o mjpeg/f -q
[ "$(ls mjpeg | wc -l)" = 80 ] || { echo "valgrind: not 80 frame files"; exit 1; }
rm -rf mjpeg && mkdir mjpeg
status=0
(trap '' XFSZ && ulimit -f 10 && exec "${memcheck[@]}" "$c64anim" extract mjpeg.avi -o mjpeg/f -q) \
    2>/dev/null || status=$?
[ "$status" = 1 ] && [ "$(ls mjpeg)" = f0000.bmp ] ||
    { echo "valgrind: the limited extract ended with status $status, $(ls mjpeg | wc -l) files"; exit 1; }
if [[ $(ffmpeg -nostdin -hide_banner -encoders 2>/dev/null) == *" libx264 "* ]]; then
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=162x98:rate=25 -frames:v 12 \
        -c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p -movflags +faststart clip.mp4
    "${memcheck[@]}" "$c64anim" convert clip.mp4 -o mp4.ani --from 1 --col 50 --row 50 -q
    [ "$(stat -c %s mp4.ani)" = $((11 * 2048)) ] || { echo "valgrind: mp4.ani is not 11 frames"; exit 1; }
    head -c $(($(stat -c %s clip.mp4) / 2)) clip.mp4 >cut.mp4
    status=0
    "${memcheck[@]}" "$c64anim" convert cut.mp4 -o cut.ani -q 2>/dev/null || status=$?
    [ "$status" = 1 ] || { echo "valgrind: the cut MP4 file ended with status $status"; exit 1; }
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 24 \
        -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p flip.avi
    "$damage" flip 40 flip.avi flipped.avi
    status=0
    "${memcheck[@]}" "$c64anim" convert flipped.avi -o flipped.ani -q 2>/dev/null || status=$?
    [ "$status" = 1 ] || { echo "valgrind: the flipped AVI file ended with status $status"; exit 1; }
fi
# An export to MP4 stopped by SIGINT: the encoder is flushed and freed, the
# container ended. A program that ends by a signal sets no exit status of
# valgrind's, so its messages are what counts; glibc's cache of thread stacks,
# freed at a normal exit only, is possibly lost, and not shown.
for _ in $(seq 20); do cat mjpeg.ani; done >long.ani
set -m
valgrind -q --leak-check=full --show-leak-kinds=definite "$c64anim" export long.ani -o long.mp4 \
    2>stopped.txt &
pid=$!
# The file is there once the encoder is open; a second later frames are in it.
for _ in $(seq 3000); do
    [ -e long.mp4 ] && break
    sleep 0.01
done
sleep 1
kill -INT "$pid"
status=0
wait "$pid" 2>/dev/null || status=$?
set +m
[ "$status" = 130 ] || { echo "valgrind: the stopped export ended with status $status"; exit 1; }
grep -qx "c64anim: export stopped: long.mp4 holds frames 0 to [0-9]*" stopped.txt &&
    [ "$(wc -l <stopped.txt)" = 1 ] || { echo "valgrind: the stopped export: $(cat stopped.txt)"; exit 1; }
echo "valgrind: convert, extract and a stopped export clean"
