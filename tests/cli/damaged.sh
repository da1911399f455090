#!/usr/bin/env bash
# c64anim extract and convert over damaged clips, one row each, damaged as
# users meet them: an AVI index entry claiming 0x7ffffff0 bytes (with its
# chunk there, and lost), MP4 files with the index in front and MKV files cut
# short, an MJPEG clip of 640 x 480 then 320 x 240 joined by ffmpeg's concat
# demuxer, 40 bytes flipped in 854 x 480 clips with B-frames (several runs), a
# stream that starts late (dwStart 5), a header claiming 65535 x 65535 and an
# MKV whose every packet is damaged. Never a made-up frame: what is written is
# the intact clip's frames, a failure names the first frame that cannot be
# given, and an animation is the road's (extract, then convert the folder).
#   damaged.sh <c64anim> <damageclip> <work dir>
set -uo pipefail

c64anim=$1 damage=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
command -v ffmpeg >/dev/null || { echo "damaged: ffmpeg not found, skipped"; exit 77; }
[[ $(ffmpeg -nostdin -hide_banner -encoders 2>/dev/null) == *" libx264 "* ]] ||
    { echo "damaged: ffmpeg has no libx264, skipped"; exit 77; }

failures=0
fail() {
    echo "damaged: FAILED: $*" >&2
    failures=$((failures + 1))
}

# clip <file> <size> <frames> <encoder options...>
clip() {
    local file=$1 size=$2 frames=$3
    shift 3
    ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
        "$@" "$file" || fail "ffmpeg cannot make $file"
}

# run <name> <subcommand> <clip> <out> [options...]: c64anim into a fresh <out>
# (a folder of frame files, or an animation); its status into $status, its
# messages into <name>.err.
run() {
    local name=$1 subcommand=$2 input=$3 out=$4
    shift 4
    rm -rf "$out"
    if [ "$subcommand" = extract ]; then
        mkdir -p "$out"
        "$c64anim" extract "$input" -o "$out/f" -q "$@" 2>"$name.err"
    else
        "$c64anim" convert "$input" -o "$out" -q "$@" 2>"$name.err"
    fi
    status=$?
}

# Whether every frame file of <dir> is the reference folder's file of the
# number <shift> less.
same_frames() {
    local dir=$1 reference=$2 shift=${3:-0} file number
    for file in "$dir"/f*.bmp; do
        [ -e "$file" ] || continue
        number=$((10#$(basename "$file" .bmp | cut -c2-)))
        cmp -s "$file" "$reference/$(printf 'f%04d.bmp' $((number - shift)))" || return 1
    done
}

# count <dir>: its frame files.
count() { ls "$1" | wc -l; }

# expect_failure <name> <frames written> <words>: status 1, and the message
# names the first frame not written.
expect_failure() {
    local name=$1 written=$2 words=$3
    [ "$status" = 1 ] || fail "$name: status $status, not 1"
    grep -qF "Cannot read frame $written of the $words" "$name.err" ||
        fail "$name: no \"Cannot read frame $written of the $words\": $(head -n 1 "$name.err")"
}

# ani_prefix <ani> <reference ani> <frames>: the first frames of the reference.
ani_prefix() {
    [ "$(stat -c %s "$1")" = $(($3 * 2048)) ] && cmp -s "$1" "$2" -n $(($3 * 2048))
}

# An intact clip's frames and animation: the reference of its damaged copies.
reference() {
    local clip=$1
    run "$clip.ref" extract "$clip" "$clip.frames"
    [ "$status" = 0 ] || fail "$clip: the intact clip does not extract"
    run "$clip.ref" convert "$clip" "$clip.ani"
    [ "$status" = 0 ] || fail "$clip: the intact clip does not convert"
}

# An index entry claiming 0x7ffffff0 bytes: the chunk's own header tells its
# size, so every frame is the intact clip's; with the chunk's header lost, the
# frame fails, the frames before it are written and later frames keep their
# numbers.
for codec in mjpeg h264; do
    if [ $codec = mjpeg ]; then options=(-c:v mjpeg -q:v 3); else
        options=(-c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p); fi
    clip $codec.avi 320x240 60 "${options[@]}"
    reference $codec.avi
    "$damage" huge-index-entry 40 $codec.avi $codec-huge.avi
    run $codec-huge extract $codec-huge.avi $codec-huge.frames
    [ "$status" = 0 ] && [ "$(count $codec-huge.frames)" = 60 ] &&
        same_frames $codec-huge.frames $codec.avi.frames || fail "$codec, huge index entry: extract"
    run $codec-huge convert $codec-huge.avi $codec-huge.ani
    [ "$status" = 0 ] && cmp -s $codec-huge.ani $codec.avi.ani || fail "$codec, huge index entry: convert"
    "$damage" huge-index-entry-lost 40 $codec.avi $codec-lost.avi
    run $codec-lost extract $codec-lost.avi $codec-lost.frames
    written=$(count $codec-lost.frames)
    expect_failure $codec-lost "$written" "AVI file"
    [ "$written" -le 40 ] && same_frames $codec-lost.frames $codec.avi.frames ||
        fail "$codec, chunk lost: $written frames, or frames unlike the clip's"
    [ $codec = mjpeg ] && [ "$written" != 40 ] && fail "mjpeg, chunk lost: $written frames, not 40"
    from=$([ $codec = mjpeg ] && echo 41 || echo 50)
    run $codec-lost-after extract $codec-lost.avi $codec-lost-after.frames --from $from
    [ "$status" = 0 ] && [ "$(count $codec-lost-after.frames)" = $((60 - from)) ] &&
        same_frames $codec-lost-after.frames $codec.avi.frames ||
        fail "$codec, chunk lost: the frames from $from on"
    run $codec-lost convert $codec-lost.avi $codec-lost.ani
    expect_failure $codec-lost "$written" "AVI file"
    ani_prefix $codec-lost.ani $codec.avi.ani "$written" || fail "$codec, chunk lost: convert"
    echo "damaged: $codec, huge index entry: 60 frames; chunk lost: $written, from $from on"
done

# MP4 files with the index in front and MKV files cut short: what is written
# is a prefix of the clip, then the first frame that cannot be given fails.
for container in mp4 mkv; do
    clip cut.$container 320x240 60 -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p -movflags +faststart
    reference cut.$container
    percents=(10 50 90 99)
    [ $container = mkv ] && percents=(21 50 99)
    for percent in "${percents[@]}"; do
        name=cut$percent.$container
        "$damage" cut "$percent" cut.$container $name
        run $name extract $name $name.frames
        written=$(count $name.frames)
        expect_failure $name "$written" "video file"
        same_frames $name.frames cut.$container.frames || fail "$name: frames unlike the clip's"
        run $name convert $name $name.ani
        expect_failure $name "$written" "video file"
        ani_prefix $name.ani cut.$container.ani "$written" || fail "$name: convert"
        echo "damaged: $container cut to $percent %: $written frames"
    done
done

# An MJPEG clip whose frame size changes: each frame as decoding from the
# start gives it, from any first frame, and convert gives the road's animation.
clip part1.avi 640x480 20 -c:v mjpeg -q:v 3
clip part2.avi 320x240 20 -c:v mjpeg -q:v 3
printf "file 'part1.avi'\nfile 'part2.avi'\n" >parts.txt
ffmpeg -nostdin -loglevel error -f concat -safe 0 -i parts.txt -c copy joined.avi
run joined extract joined.avi joined.frames
[ "$status" = 0 ] && [ "$(count joined.frames)" = 40 ] || fail "joined clip: extract"
run joined-20 extract joined.avi joined-20.frames --from 20
[ "$status" = 0 ] && [ "$(count joined-20.frames)" = 20 ] &&
    same_frames joined-20.frames joined.frames || fail "joined clip: extract --from 20"
run joined convert joined.avi joined.ani
run joined-road convert joined.frames joined-road.ani
[ "$status" = 0 ] && cmp -s joined.ani joined-road.ani || fail "joined clip: convert is not the road's"
echo "damaged: joined clip: 40 frames, from 20 the same, convert the road's"

# 40 bytes flipped in the middle of 854 x 480 clips with B-frames: the frames
# that depend on the damage fail; every run writes the same intact frames.
for codec in mpeg4 h264; do
    if [ $codec = mpeg4 ]; then options=(-c:v mpeg4 -bf 2 -q:v 4); else
        options=(-c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p); fi
    clip flip-$codec.avi 854x480 60 "${options[@]}"
    reference flip-$codec.avi
    "$damage" flip 40 flip-$codec.avi flipped-$codec.avi
    for attempt in 1 2 3; do
        run flipped-$codec extract flipped-$codec.avi flipped-$codec.$attempt
        written=$(count flipped-$codec.$attempt)
        expect_failure flipped-$codec "$written" "AVI file"
        same_frames flipped-$codec.$attempt flip-$codec.avi.frames ||
            fail "$codec, flipped: run $attempt wrote frames unlike the clip's"
        [ "$written" = "$(count flipped-$codec.1)" ] || fail "$codec, flipped: runs differ"
        run flipped-$codec convert flipped-$codec.avi flipped-$codec.$attempt.ani
        ani_prefix flipped-$codec.$attempt.ani flip-$codec.avi.ani "$written" ||
            fail "$codec, flipped: convert run $attempt"
    done
    echo "damaged: $codec with 40 bytes flipped: $written frames in every run"
done

# A stream that starts late: its frames are numbered on its time, 5 to 24,
# and the whole clip extracts and converts.
clip start.avi 160x120 20 -c:v mjpeg -q:v 3
reference start.avi
"$damage" start 5 start.avi start5.avi
run start5 extract start5.avi start5.frames
[ "$status" = 0 ] && [ "$(count start5.frames)" = 20 ] && [ -e start5.frames/f0005.bmp ] &&
    same_frames start5.frames start.avi.frames 5 || fail "dwStart 5: extract"
run start5 convert start5.avi start5.ani
[ "$status" = 0 ] && cmp -s start5.ani start.avi.ani || fail "dwStart 5: convert"
run start5-0 extract start5.avi start5-0.frames --from 0
grep -qF "Cannot read frame 0 of the AVI file (the clip has 20 frames, 5 to 24)" start5-0.err ||
    fail "dwStart 5: --from 0 says $(cat start5-0.err)"
echo "damaged: dwStart 5: frames 5 to 24"

# A header claiming 65535 x 65535 over 640 x 480 MJPEG, which ffmpeg decodes.
clip size.avi 640x480 6 -c:v mjpeg -q:v 3
reference size.avi
"$damage" frame-size 65535 size.avi size65535.avi
run size65535 extract size65535.avi size65535.frames
[ "$status" = 0 ] && [ "$(count size65535.frames)" = 6 ] &&
    same_frames size65535.frames size.avi.frames || fail "65535 x 65535: extract: $(cat size65535.err)"
echo "damaged: 65535 x 65535 header: the clip's frames"

# An MKV file whose every packet is damaged: its frames cannot be read, and the
# clip does not end before them.
ffmpeg -nostdin -loglevel error -i cut.mkv -c copy -bsf:v noise=amount=1 noise.mkv
run noise convert noise.mkv noise.ani
expect_failure noise 0 "video file"
grep -qF "ends before it" noise.err && fail "every packet damaged: $(cat noise.err)"
echo "damaged: every packet damaged: $(head -n 1 noise.err)"

[ "$failures" = 0 ] || { echo "damaged: $failures failures"; exit 1; }
echo "damaged: all rows as expected"
