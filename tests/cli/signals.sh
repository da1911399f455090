#!/usr/bin/env bash
# c64anim stopped by SIGINT or SIGTERM while it writes, as users stop it: Ctrl+C
# (the signal to the job's whole process group) or `kill PID` (to the program
# alone). Each row starts a job long enough to be under way when the signal
# comes, sends the signal once the output has begun, and checks the exit status
# (130 / 143), the message of what the output holds, that the output holds
# exactly that (whole animation frames; a GIF or video that plays them, counted
# by ffprobe; complete frame files), and that no process of the job is left. A
# batch stops its conversions with it.
#   signals.sh <c64anim> <work dir>
set -uo pipefail
# Each background job a process group of its own, with SIGINT not ignored, as
# at a terminal.
set -m

c64anim=$1
work=$2
for tool in ffmpeg ffprobe prlimit; do
    command -v "$tool" >/dev/null || { echo "signals: $tool not found, skipped"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

failures=0
fail() {
    echo "signals: FAILED: $*" >&2
    failures=$((failures + 1))
}

# A clip of 10000 frames, 25 pictures of 320 x 240 repeated by copying the
# stream (quick to make, some seconds to convert), two more of other names,
# and an animation of 10000 frames for the exports.
codec=mpeg4
[[ $(ffmpeg -nostdin -hide_banner -encoders 2>/dev/null) == *" libx264 "* ]] && codec=libx264
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 25 \
    -c:v $codec -g 25 short.mp4
ffmpeg -nostdin -loglevel error -stream_loop 399 -i short.mp4 -c copy long.mp4
ln long.mp4 second.mp4 && ln long.mp4 third.mp4
frames=10000
"$c64anim" convert short.mp4 -o short.ani -q || fail "convert for the exports"
for _ in $(seq 400); do cat short.ani; done >long.ani

# started <file> [<bytes>]: waits until the file holds at least that many bytes
# (default 1).
started() {
    for _ in $(seq 1000); do
        [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "${2:-1}" ] && return 0
        sleep 0.01
    done
    return 1
}

# living <group>: the processes of the process group that have not ended (a
# zombie has: ThreadSanitizer's symbolizer is one for a moment after the job).
living() {
    pgrep -a -g "$1" | while read -r p rest; do
        [[ $(ps -o stat= -p "$p") == Z* ]] || echo "$p $rest"
    done
}

# run <name> <signal> group|program <file> <bytes> -- <arguments...>: starts
# c64anim, sends the signal once <file> holds <bytes>, waits for its end. Sets
# `status`; its standard error is in stderr.txt.
run() {
    local name=$1 signal=$2 target=$3 file=$4 bytes=$5
    shift 6
    rm -rf out && mkdir out
    "$c64anim" "$@" 2>stderr.txt &
    local pid=$!
    started "$file" "$bytes" || fail "$name: $file not begun"
    if [ "$target" = group ]; then kill -s "$signal" -- "-$pid"; else kill -s "$signal" "$pid"; fi
    wait "$pid" 2>/dev/null
    status=$?
    [ -z "$(living "$pid")" ] || fail "$name: processes outlive it: $(living "$pid")"
    pkill -KILL -g "$pid"
    echo "signals: $name: status $status: $(tail -n 1 stderr.txt) ($SECONDS s)"
}

# held <job> <output text>: the last frame the message says the output holds
# ("c64anim: <job> stopped: <output text> frames 0 to <k>", or "frame <k>").
held() {
    sed -n -e "s|^c64anim: $1 stopped: $2 frames [0-9]* to \([0-9]*\)$|\1|p" \
        -e "s|^c64anim: $1 stopped: $2 frame \([0-9]*\)$|\1|p" stderr.txt
}

# The conversion: the animation file closed on whole frames.
for row in "INT group 130" "TERM program 143"; do
    read -r signal target want <<<"$row"
    name="convert, SIG$signal to the $target"
    run "$name" "$signal" "$target" out/a.ani 2048 -- convert long.mp4 -o out/a.ani
    [ "$status" = "$want" ] || fail "$name: exit status $status, not $want"
    last=$(held conversion "out/a.ani holds")
    size=$(stat -c %s out/a.ani)
    [ -n "$last" ] && [ "$size" = $(((last + 1) * 2048)) ] && [ "$last" -lt $((frames - 1)) ] ||
        fail "$name: $size bytes, and: $(cat stderr.txt)"
done

# The extraction: every frame file it names complete, none after them.
name="extract, SIGINT to the group"
run "$name" INT group out/f0010.bmp 1 -- extract long.mp4 -o out/f --from 10 --to 2999
[ "$status" = 130 ] || fail "$name: exit status $status"
last=$(sed -n 's|^c64anim: extraction stopped: out/f0010.bmp to out/f[0-9]*.bmp hold frames 10 to \([0-9]*\)$|\1|p' stderr.txt)
count=$(ls out | wc -l)
sizes=$(stat -c %s out/* | sort -u)
[ -n "$last" ] && [ "$count" = $((last - 9)) ] && [ -e "out/f$(printf %04d "$last").bmp" ] &&
    [ "$sizes" = $((54 + 320 * 240 * 3)) ] || fail "$name: $count files of $sizes bytes, and: $(cat stderr.txt)"

# The exports: the GIF and the MP4 play, with the frames the message names; a
# PNG series holds one whole file a frame.
for row in "gif TERM program 143" "mp4 INT group 130"; do
    read -r type signal target want <<<"$row"
    name="export to .$type, SIG$signal to the $target"
    run "$name" "$signal" "$target" out/a.$type 4096 -- export long.ani -o out/a.$type
    [ "$status" = "$want" ] || fail "$name: exit status $status, not $want"
    last=$(held export "out/a.$type holds")
    played=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 out/a.$type)
    [ -n "$last" ] && [ "$played" = $((last + 1)) ] && [ "$last" -lt $((frames - 1)) ] ||
        fail "$name: ffprobe reads ${played:-nothing}, and: $(cat stderr.txt)"
done
name="export to a PNG series, SIGINT to the group"
run "$name" INT group out/s00100.png 1 -- export long.ani -o out/s%05d.png --from 100
[ "$status" = 130 ] || fail "$name: exit status $status"
last=$(sed -n 's|^c64anim: export stopped: out/s00100.png to out/s[0-9]*.png hold frames 100 to \([0-9]*\)$|\1|p' stderr.txt)
[ -n "$last" ] && [ "$(ls out | wc -l)" = $((last - 99)) ] &&
    ffprobe -v error "out/s$(printf %05d "$last").png" ||
    fail "$name: $(ls out | wc -l) files, and: $(cat stderr.txt)"

# A batch: the signal to the batch alone, or to the whole group, stops every
# conversion under way; each says what its file holds, the batch what became
# of every clip.
for row in "TERM program 143" "INT group 130"; do
    read -r signal target want <<<"$row"
    name="batch, SIG$signal to the $target"
    run "$name" "$signal" "$target" out/second.ani 2048 -- \
        convert long.mp4 second.mp4 third.mp4 -o out -j 2
    [ "$status" = "$want" ] || fail "$name: exit status $status, not $want"
    grep -qx "c64anim: batch stopped: 0 of 3 clips converted, 2 stopped, 1 not started" stderr.txt ||
        fail "$name: $(cat stderr.txt)"
    for clip in long second; do
        last=$(held conversion "out/$clip.ani holds")
        [ -n "$last" ] && [ "$(stat -c %s out/$clip.ani)" = $(((last + 1) * 2048)) ] ||
            fail "$name: $clip.ani: $(stat -c %s out/$clip.ani) bytes, and: $(cat stderr.txt)"
    done
    [ ! -e out/third.ani ] || fail "$name: the clip not started was written"
done

# A batch whose descriptors run out while it converts (once the end of a
# batch that waited on a descriptor per conversion, and left them running):
# the conversions under way go on to their end, the clip that cannot be opened
# fails alone, and the batch fails.
# The address sanitizer's runtime needs descriptors of its own (a pipe to check
# the memory it reads, /proc for the leak check at the end): not with it.
if ldd "$c64anim" | grep -q libasan; then
    echo "signals: batch out of descriptors: left out under the address sanitizer"
else
    name="batch out of descriptors"
    rm -rf out && mkdir out
    "$c64anim" convert long.mp4 second.mp4 third.mp4 -o out -j 2 2>stderr.txt &
    pid=$!
    started out/long.ani 2048 && started out/second.ani 2048 || fail "$name: not begun"
    prlimit --pid "$pid" --nofile=2:2
    wait "$pid" 2>/dev/null
    status=$?
    echo "signals: $name: status $status: $(tail -n 1 stderr.txt)"
    [ "$status" = 1 ] || fail "$name: exit status $status, not 1"
    grep -qx "c64anim: third.mp4: Cannot open video file (Too many open files)" stderr.txt &&
        grep -qx "c64anim: 1 of 3 clips failed" stderr.txt || fail "$name: $(cat stderr.txt)"
    for clip in long second; do
        cmp -s long.ani out/$clip.ani || fail "$name: $clip.ani is not the whole clip's ($(stat -c %s out/$clip.ani) bytes)"
    done
    [ ! -e out/third.ani ] || fail "$name: third.ani was written"
fi

rm -f long.mp4 second.mp4 third.mp4 long.ani
[ "$failures" = 0 ] || { echo "signals: $failures failures"; exit 1; }
echo "signals: all rows as expected"
