#!/usr/bin/env bash
# c64anim's failures, one row each: the arguments, the exit status, a text its
# standard error must hold, and what must be on disk afterwards. Then the
# batch (several clips, -j) against single conversions, and the progress line
# (only on a terminal).
#   errors.sh <c64anim> <work dir>
set -uo pipefail

c64anim=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
command -v ffmpeg >/dev/null || { echo "errors: ffmpeg not found, skipped"; exit 77; }

failures=0
trap 'mountpoint -q "$work/small" && umount "$work/small"; chmod -R u+w "$work" 2>/dev/null' EXIT
fail() {
    echo "errors: FAILED: $*" >&2
    failures=$((failures + 1))
}

# Inputs: a clip of 36 frames, a text file, an audio-only AVI, BMP files.
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=160x120:rate=12 -frames:v 36 \
    -c:v mjpeg -f avi clip.avi
ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=1 -f avi audio.avi
echo "not a video" >notes.avi
mkdir bmps empty
"$c64anim" extract clip.avi -o bmps/f --to 4 -q || fail "extract for the BMP inputs"
cp bmps/f0002.bmp bmps/f0002.keep
echo "this is a text file, not a bitmap" >bmps/f0002.bmp

# expect <name> <status> <stderr text> <check of the disk> -- <arguments...>
# (an empty text: standard error stays empty)
expect() {
    local name=$1 status=$2 text=$3 check=$4
    shift 5
    rm -rf out && mkdir out
    "$c64anim" "$@" >stdout.txt 2>stderr.txt
    local got=$?
    [ "$got" = "$status" ] || fail "$name: exit status $got, not $status"
    if [ -z "$text" ]; then
        [ ! -s stderr.txt ] || fail "$name: wrote to stderr: $(cat stderr.txt)"
    else
        grep -qF -- "$text" stderr.txt || fail "$name: stderr lacks \"$text\": $(cat stderr.txt)"
    fi
    [ ! -s stdout.txt ] || fail "$name: wrote to stdout: $(cat stdout.txt)"
    eval "$check" || fail "$name: on disk: $check ($(ls out | head -5 | tr '\n' ' '))"
    echo "errors: $name: $(head -n 1 stderr.txt)"
}
none='[ -z "$(ls out)" ]'

expect "missing clip" 1 "nosuch.avi: Cannot open AVI file" "$none" -- \
    convert nosuch.avi -o out/a.ani
expect "not a video" 1 "notes.avi: Cannot open AVI file" "$none" -- convert notes.avi -o out/a.ani
expect "no video stream" 1 "audio.avi: Cannot open AVI file" "$none" -- convert audio.avi -o out/a.ani
expect "range outside the clip" 1 "clip.avi: Cannot read frame 36 of the AVI file (the clip has 36 frames, 0 to 35)" \
    "$none" -- convert clip.avi -o out/a.ani --from 30 --to 40
expect "range start outside the clip" 1 "Cannot read frame 50 of the AVI file" "$none" -- \
    extract clip.avi -o out/f --from 50
# A clip cut short: the frames before the cut are written, and the error says so.
head -c $(($(stat -c %s clip.avi) / 2)) clip.avi >cut.avi
expect "clip cut short" 1 "cut.avi: Cannot read frame" \
    'n=$(($(stat -c %s out/a.ani) / 2048)); [ "$n" -gt 0 ] && [ "$n" -lt 36 ] && grep -qF "out/a.ani keeps the $n frames written before the error" stderr.txt' \
    -- convert cut.avi -o out/a.ani
expect "clip cut short, extracted" 1 "cut.avi: Cannot read frame" \
    'n=$(ls out | wc -l); [ "$n" -gt 0 ] && grep -qF "the $n frame files before it stay (out/f0000.bmp to" stderr.txt' \
    -- extract cut.avi -o out/f
# Other containers: an MP4 file of sound alone, text named .mp4, an MP4 file
# cut short with its index at the front (the pictures before the cut are
# written, then the error) and with its index at the end (which is lost), a
# range past the pictures of an MKV file.
if [[ $(ffmpeg -nostdin -hide_banner -encoders 2>/dev/null) == *" libx264 "* ]]; then
    ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=1 -c:a aac audio.mp4
    echo "not a video" >notes.mp4
    for container in mp4 mkv; do
        ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=160x120:rate=12 -frames:v 36 \
            -c:v libx264 -bf 2 -pix_fmt yuv420p -movflags +faststart clip.$container
    done
    head -c $(($(stat -c %s clip.mp4) / 2)) clip.mp4 >cut.mp4
    ffmpeg -nostdin -loglevel error -i clip.mp4 -c copy indexlast.mp4
    head -c $(($(stat -c %s indexlast.mp4) / 2)) indexlast.mp4 >indexlastcut.mp4
    expect "MP4: sound alone" 1 "audio.mp4: Cannot open video file (no video stream)" "$none" -- \
        convert audio.mp4 -o out/a.ani
    expect "MP4: not a video" 1 "notes.mp4: Cannot open video file (not a video file that FFmpeg reads)" \
        "$none" -- convert notes.mp4 -o out/a.ani
    expect "MP4: cut short" 1 "cut.mp4: Cannot read frame" \
        'n=$(($(stat -c %s out/a.ani) / 2048)); [ "$n" -gt 0 ] && [ "$n" -lt 36 ] && grep -qF "cut.mp4: Cannot read frame $n of the video file" stderr.txt && grep -qF "out/a.ani keeps the $n frames written before the error" stderr.txt' \
        -- convert cut.mp4 -o out/a.ani
    expect "MP4: cut short, extracted" 1 "cut.mp4: Cannot read frame" \
        'n=$(ls out | wc -l); [ "$n" -gt 0 ] && grep -qF "the $n frame files before it stay (out/f0000.bmp to" stderr.txt' \
        -- extract cut.mp4 -o out/f
    expect "MP4: cut short, index lost" 1 "indexlastcut.mp4: Cannot open video file (not a video file that FFmpeg reads)" \
        "$none" -- convert indexlastcut.mp4 -o out/a.ani
    expect "MKV: range past the pictures" 1 "clip.mkv: Cannot read frame 36 of the video file (the clip has 36 frames, 0 to 35)" \
        '[ "$(stat -c %s out/a.ani)" = $((6 * 2048)) ] && grep -qF "out/a.ani keeps the 6 frames written before the error" stderr.txt' \
        -- convert clip.mkv -o out/a.ani --from 30 --to 40
    expect "MP4: range start past the pictures" 1 "clip.mp4: Cannot read frame 40 of the video file (the clip ends before it)" \
        "$none" -- convert clip.mp4 -o out/a.ani --from 40
    expect "MP4: output folder missing" 1 "c64anim: out/no/a.ani: the folder out/no does not exist" \
        "$none" -- convert clip.mp4 -o out/no/a.ani
else
    echo "errors: no libx264 here; the MP4 and MKV rows are skipped"
fi
expect "output folder missing" 1 "c64anim: out/no/a.ani: the folder out/no does not exist" \
    "$none" -- convert clip.avi -o out/no/a.ani
expect "BMP files, output folder missing" 1 "c64anim: out/no/a.ani: the folder out/no does not exist" \
    "$none" -- convert bmps/f0000.bmp -o out/no/a.ani
expect "output under a file" 1 "c64anim: notes.avi/a.ani: notes.avi is not a folder" "$none" -- \
    convert clip.avi -o notes.avi/a.ani
expect "frame folder missing" 1 "c64anim: out/no/f: the folder out/no does not exist" \
    "$none" -- extract clip.avi -o out/no/f
# A frame file that is a device, and one that is the clip itself (its own name,
# a link to it): nothing is written over the clip, nothing at all then.
mkdir dev self
ln -s /dev/full dev/f0002.bmp
expect "a frame file that is a device" 1 "dev/f0002.bmp: Cannot save BMP file (a device, not a regular file)" \
    '[ -s dev/f0001.bmp ] && [ ! -e dev/f0003.bmp ] && grep -qF "the 2 frame files before it stay" stderr.txt' \
    -- extract clip.avi -o dev/f --to 5
cp clip.avi self/f0003.bmp
expect "extract over the clip itself" 1 "self/f0003.bmp: Cannot save BMP file (it is the clip itself)" \
    'cmp -s self/f0003.bmp clip.avi && [ "$(ls self)" = f0003.bmp ]' -- extract self/f0003.bmp -o self/f --to 5
ln -s ../clip.avi self/f0001.bmp
expect "extract over a link to the clip" 1 "self/f0001.bmp: Cannot save BMP file (it is the clip itself)" \
    'cmp -s clip.avi self/f0003.bmp && [ "$(ls self | tr "\n" " ")" = "f0001.bmp f0003.bmp " ]' -- \
    extract clip.avi -o self/f --to 5
expect "a device as output" 1 "/dev/full: File access denied (Invalid argument)" "$none" -- \
    convert clip.avi -o /dev/full
expect "BMP not valid midway" 1 "bmps/f0002.bmp: Bitmap image is not valid" \
    '[ "$(stat -c %s out/a.ani)" = 4096 ] && grep -qF "out/a.ani keeps the 2 frames written before the error (4096 bytes)" stderr.txt' \
    -- convert bmps -o out/a.ani
expect "missing BMP" 1 "c64anim: nosuch.bmp: Cannot open file (No such file or directory)" \
    "$none"' && [ "$(grep -o nosuch.bmp stderr.txt | wc -l)" = 1 ]' -- convert nosuch.bmp -o out/a.ani
: >empty.bmp
expect "empty BMP" 1 "empty.bmp: Stream read error" \
    '[ "$(stat -c %s out/a.ani)" = 2048 ] && grep -qF "out/a.ani keeps the 1 frame written before the error" stderr.txt' \
    -- convert bmps/f0000.bmp empty.bmp -o out/a.ani
expect "folder without BMP files" 1 "empty: no BMP files in this folder" "$none" -- \
    convert empty -o out/a.ani
# Bad arguments: a usage error, status 2, nothing written; every message in
# the program's form and followed by the hint to --help.
hint='grep -qx "Run with --help for more information." stderr.txt'
expect "no arguments: the usage" 2 "Usage: c64anim [OPTIONS] SUBCOMMAND" "$none" --
expect "unknown subcommand" 2 "c64anim: frob: unknown subcommand (the subcommands are convert, export and extract)" \
    "$none && $hint" -- frob clip.avi
expect "no input" 2 "c64anim: INPUT is required" "$none && $hint" -- convert -o out/a.ani
expect "no output" 2 "c64anim: --output is required" "$none" -- convert clip.avi
expect "unknown option" 2 "c64anim: The following argument was not expected: --colour" "$none" -- \
    convert clip.avi -o out/a.ani --colour 3
expect "scroll position over 100" 2 "c64anim: --col: 101 is outside 0 to 100" "$none" -- \
    convert clip.avi -o out/a.ani --col 101
expect "scroll position not a number" 2 "c64anim: --col: abc is not a whole number" "$none" -- \
    convert clip.avi -o out/a.ani --col abc
expect "negative frame" 2 "c64anim: --from: -1 is outside 0 to 2147483647" "$none" -- \
    convert clip.avi -o out/a.ani --from -1
expect "frame not a number" 2 "c64anim: --to: ten is not a whole number" "$none" -- \
    extract clip.avi -o out/f --to ten
expect "frame past 32 bits" 2 "c64anim: --to: 99999999999 is outside 0 to 2147483647" "$none" -- \
    extract clip.avi -o out/f --to 99999999999
expect "jobs not a number" 2 "c64anim: --jobs: 2.5 is not a whole number" "$none" -- \
    convert clip.avi other.avi -o out -j 2.5
expect "empty range" 2 "c64anim: --from 9 is after --to 3" "$none && $hint" -- \
    convert clip.avi -o out/a.ani --from 9 --to 3
expect "clips and BMP files" 2 "cannot be converted in one call" "$none" -- \
    convert clip.avi bmps/f0000.bmp -o out/a.ani
expect "range for BMP files" 2 "apply to clips" "$none" -- convert bmps -o out/a.ani --to 2
expect "several clips, output a file" 2 "must be an existing folder" "$none" -- \
    convert clip.avi clip.avi -o out/a.ani
cp clip.avi other.avi && mkdir sub && cp clip.avi sub/clip.avi
expect "two clips of one name, in the order given" 2 "c64anim: clip.avi and sub/clip.avi would both be converted into out/clip.ani" \
    "$none" -- convert clip.avi sub/clip.avi -o out
expect "output is the input" 2 "c64anim: the output bmps/f0000.bmp is one of the inputs" '[ -s bmps/f0000.bmp ]' -- \
    convert bmps/f0000.bmp -o bmps/f0000.bmp
cp clip.avi clip.keep
expect "output is the clip" 2 "the output clip.avi is the clip itself" 'cmp -s clip.avi clip.keep' -- \
    convert clip.avi -o clip.avi
expect "a range of one frame" 0 "" '[ "$(stat -c %s out/a.ani)" = 2048 ]' -- \
    convert clip.avi -o out/a.ani --from 5 --to 5 -q

# export: the animation that the clip gives, an empty one, a cut one.
"$c64anim" convert clip.avi -o anim.ani -q || fail "convert for the export inputs"
: >void.ani
head -c 1000 anim.ani >cut.ani
cp anim.ani anim.gif
ln -sf /dev/full full.gif
expect "export: missing animation" 1 "nosuch.ani: Cannot open file (No such file or directory)" \
    "$none" -- export nosuch.ani -o out/a.gif
expect "export: a folder" 1 "empty: A folder, not an animation file" "$none" -- \
    export empty -o out/a.gif
expect "export: empty animation" 1 "void.ani: No frames: the file is empty" "$none" -- \
    export void.ani -o out/a.gif
expect "export: no whole frame" 1 "cut.ani: No whole frame: its 1000 bytes are less than one frame" \
    "$none" -- export cut.ani -o out/a.gif
head -c $((3 * 2048 + 1000)) anim.ani >stopped.ani
expect "export: not whole frames" 1 "stopped.ani: Not whole frames: 3 frames of 2048 bytes and 1000 bytes more" \
    "$none" -- export stopped.ani -o out/a.gif
# A clip given as an animation: its first frame, or its last (an AVI file's
# header may hold zeros where a frame has its padding), gives it away.
expect "export: a clip, not an animation" 1 "clip.avi: Not an animation file: bytes 1000-1023 and 2024-2047 of each 2048-byte frame are zero, but not in frame" \
    "$none" -- export clip.avi -o out/q.gif
expect "export: a frame file, not an animation" 1 "bmps/f0000.bmp: Not an animation file" \
    "$none" -- export bmps/f0000.bmp -o out/q.mp4
expect "export: range outside" 1 "anim.ani: Cannot export frames 30 to 40: the animation has frames 0 to 35" \
    "$none" -- export anim.ani -o out/a.gif --from 30 --to 40
expect "export: output folder missing" 1 "c64anim: out/no/a.mp4: the folder out/no does not exist" \
    "$none" -- export anim.ani -o out/no/a.mp4
expect "export: disk full" 1 "full.gif: Cannot write (No space left on device)" \
    'grep -qF "full.gif is left as written" stderr.txt' -- export anim.ani -o full.gif
expect "export: unknown type" 2 "c64anim: out/a.avi: Cannot export to this name: it must end in .gif, .mp4, .webm, .png, .prg or .crt" \
    "$none" -- export anim.ani -o out/a.avi
expect "export: PNG of many frames" 2 "out/a.png: One picture, but frames 0 to 35 are chosen" \
    "$none" -- export anim.ani -o out/a.png
expect "export: output is the input" 2 "anim.gif: The animation file itself" \
    'cmp -s anim.gif anim.ani' -- export anim.gif -o anim.gif
expect "export: scale over 12" 2 "c64anim: --scale: 13 is outside 1 to 12" "$none" -- \
    export anim.ani -o out/a.gif --scale 13
expect "export: no speed" 2 "c64anim: --fps: 0 is outside 1 to 100" "$none" -- \
    export anim.ani -o out/a.gif --fps 0
expect "export: speed not a number" 2 "c64anim: --fps: abc is not a number" "$none" -- \
    export anim.ani -o out/a.prg --fps abc
expect "export: empty range" 2 "--from 9 is after --to 3" "$none" -- \
    export anim.ani -o out/a.gif --from 9 --to 3

# The help of each subcommand: every option it takes, -q too, and the clips
# it reads.
for command in convert extract export; do
    "$c64anim" $command --help >help.txt 2>&1 || fail "$command --help: exit status $?"
    grep -q -- "-q,--quiet" help.txt || fail "$command --help lacks -q: $(cat help.txt)"
done
"$c64anim" extract --help >help.txt
grep -q "(AVI)" help.txt && fail "extract --help: $(grep AVI help.txt)"
echo "errors: each subcommand's help lists -q"

# A small file system fills up midway: what was written stays, and says so.
if mkdir -p small && mount -t tmpfs -o size=64k tmpfs small 2>/dev/null; then
    rm -rf out && mkdir out
    "$c64anim" convert clip.avi -o small/a.ani 2>stderr.txt
    status=$?
    size=$(stat -c %s small/a.ani)
    [ "$status" = 1 ] || fail "small disk: exit status $status"
    grep -qF "small/a.ani: I/O error 28 (No space left on device)" stderr.txt || fail "small disk: $(cat stderr.txt)"
    grep -qF "small/a.ani keeps the $((size / 2048)) frames written before the error ($size bytes)" stderr.txt ||
        fail "small disk: no word of what is kept: $(cat stderr.txt)"
    [ "$size" -gt 0 ] && [ "$size" -lt $((36 * 2048)) ] || fail "small disk: $size bytes"
    echo "errors: small disk (convert): $(head -n 1 stderr.txt); $size bytes kept"
    rm -f small/a.ani
    mount -o remount,size=256k small
    "$c64anim" extract clip.avi -o small/f 2>stderr.txt
    status=$?
    [ "$status" = 1 ] || fail "small disk extract: exit status $status"
    grep -qF "Disk full while accessing" stderr.txt || fail "small disk extract: $(cat stderr.txt)"
    grep -qF "frame files before it stay (small/f0000.bmp to" stderr.txt || fail "small disk extract: $(cat stderr.txt)"
    grep -qF "stays partly written" stderr.txt || fail "small disk extract: $(cat stderr.txt)"
    echo "errors: small disk (extract): $(tail -n 1 stderr.txt)"
    umount small
else
    echo "errors: no tmpfs can be mounted here; the small-disk rows are skipped"
fi

# A file-size limit (its signal ignored, as the desktop programs do): every frame
# file is larger, so the run ends at the first, which keeps the part the limit
# lets through, and no file after it is left.
rm -rf out && mkdir out
(trap '' XFSZ && ulimit -f 20 && exec "$c64anim" extract clip.avi -o out/f --to 9) 2>stderr.txt
status=$?
[ "$status" = 1 ] || fail "size limit: exit status $status"
grep -qF "out/f0000.bmp: An error occurred while accessing $work/out/f0000.bmp: File too large." stderr.txt ||
    fail "size limit: $(cat stderr.txt)"
[ "$(ls out)" = f0000.bmp ] && [ "$(stat -c %s out/f0000.bmp)" = 20480 ] ||
    fail "size limit: on disk $(ls -l out | tr '\n' ' ')"
echo "errors: size limit (extract): $(head -n 1 stderr.txt)"

# Several clips at once, each equal to its own conversion; one bad clip fails
# alone.
mv bmps/f0002.keep bmps/f0002.bmp
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=96x64:rate=10 -frames:v 20 -c:v mpeg4 -f avi -- -third.avi
rm -rf out && mkdir out single
for clip in clip other -third; do
    "$c64anim" convert --output=single/$clip.ani --from 2 --to 15 --col 40 --row 60 -q -- $clip.avi || fail "single $clip"
done
"$c64anim" convert -o out -j 2 --from 2 --to 15 --col 40 --row 60 -- clip.avi other.avi -third.avi 2>stderr.txt ||
    fail "batch: $(cat stderr.txt)"
for clip in clip other -third; do
    cmp -s -- out/$clip.ani single/$clip.ani || fail "batch: $clip.ani differs from its own conversion"
done
rm -rf out && mkdir out
"$c64anim" convert -o out -j 3 -- clip.avi notes.avi -third.avi 2>stderr.txt
status=$?
[ "$status" = 1 ] || fail "batch with a bad clip: exit status $status"
grep -qF "notes.avi: Cannot open AVI file" stderr.txt || fail "batch with a bad clip: $(cat stderr.txt)"
grep -qF "1 of 3 clips failed" stderr.txt || fail "batch with a bad clip: $(cat stderr.txt)"
[ -s out/clip.ani ] && [ -s out/-third.ani ] && [ ! -e out/notes.ani ] || fail "batch with a bad clip: $(ls out)"
# A folder where a clip's animation goes is no place for it (it once got the
# animation inside).
rm -rf out && mkdir -p out/other.ani
"$c64anim" convert -o out --from 2 --to 15 --col 40 --row 60 -- clip.avi other.avi 2>stderr.txt
status=$?
[ "$status" = 1 ] && grep -qx "c64anim: out/other.ani: File access denied (Is a directory)" stderr.txt &&
    [ -z "$(ls out/other.ani)" ] && cmp -s out/clip.ani single/clip.ani ||
    fail "batch into a folder of the animation's name: status $status, $(cat stderr.txt)"
echo "errors: batch: equal to single conversions (a clip named -third.avi too); a bad clip fails alone"

# The progress line: on a terminal only, never with -q.
if command -v script >/dev/null; then
    script -qec "'$c64anim' convert clip.avi -o tty.ani" /dev/null >tty.txt 2>&1
    grep -q "36/36 frames" tty.txt || fail "no progress line on a terminal: $(cat -v tty.txt)"
    # The rate, and with it the time left, waits a second after the first
    # frame: this job is over before.
    ! grep -qE "frames/s|left" tty.txt || fail "a rate before it is known: $(cat -v tty.txt)"
    script -qec "'$c64anim' convert clip.avi -o tty.ani -q" /dev/null >tty.txt 2>&1
    [ ! -s tty.txt ] || fail "a progress line despite -q: $(cat -v tty.txt)"
    # A batch's line over all its clips, and a conversion's message on a line
    # of its own, the progress line cleared before it.
    rm -rf out && mkdir out
    script -qec "'$c64anim' convert -o out -j 2 -- clip.avi other.avi notes.avi" /dev/null >tty.txt 2>&1
    grep -q "3/3 clips, 0 running" tty.txt &&
        tr '\r' '\n' <tty.txt | grep -qx "c64anim: notes.avi: Cannot open AVI file.*" ||
        fail "batch on a terminal: $(cat -v tty.txt)"
fi
"$c64anim" convert clip.avi -o pipe.ani 2>pipe.txt
[ ! -s pipe.txt ] || fail "a progress line into a pipe: $(cat -v pipe.txt)"
echo "errors: progress line only on a terminal"

[ "$failures" = 0 ] || { echo "errors: $failures failures"; exit 1; }
echo "errors: all rows as expected"
