#!/usr/bin/env bash
# c64anim export, one row a run that must succeed: the arguments, then what
# ffprobe must read from the output (codec, size, frames, frame rate); the
# pixels of every format are the exporter tests' business, this checks that
# the options reach it. Nothing on standard output, and no progress line into
# a pipe.
#   export.sh <c64anim> <sample .ani> <work dir>
set -uo pipefail

c64anim=$1
sample=$2
work=$3
for tool in ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || { echo "export: $tool not found, skipped"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
cp "$sample" anim.ani
frames=$(($(stat -c %s anim.ani) / 2048))

failures=0
fail() {
    echo "export: FAILED: $*" >&2
    failures=$((failures + 1))
}

# run <output> <codec> <width>x<height> <frames> <frame rate> -- <options...>
# A series' output is probed by its file for frame 10.
run() {
    local out=$1 codec=$2 size=$3 count=$4 rate=$5 probed
    shift 6
    printf -v probed "$out" 10
    "$c64anim" export anim.ani -o "$out" "$@" >stdout.txt 2>stderr.txt ||
        { fail "$out $*: exit status $?: $(cat stderr.txt)"; return; }
    [ ! -s stdout.txt ] && [ ! -s stderr.txt ] || fail "$out $*: output $(cat stdout.txt stderr.txt)"
    local probe
    probe=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries \
        stream=codec_name,width,height,nb_read_frames,avg_frame_rate -of csv=p=0 "$probed")
    # The GIF demuxer has no average rate of its own; its frame times are checked by the
    # exporter's tests.
    [ "$rate" = "-" ] && probe=$(cut -d, -f1-3,5 <<<"$probe") && rate=""
    local want="$codec,${size%x*},${size#*x}${rate:+,$rate},$count"
    [ "$probe" = "$want" ] || fail "$out $*: ffprobe says $probe, not $want"
    echo "export: $out $*: $probe"
}

run whole.gif gif 320x200 "$frames" - --
run big.gif gif 640x400 5 - -- --scale 2 --from 3 --to 7
run clip.mp4 h264 320x200 "$frames" 25/1 --
run fast.mp4 h264 960x600 10 50/1 -- --scale 3 --fps 50 --to 9
run clip.webm vp9 640x400 "$((frames - 40))" 12/1 -- --from 40 --fps 12 --scale 2
run still.png png 320x200 1 25/1 -- --from 7 --to 7
run 'f%04d.png' png 320x200 1 25/1 -- --from 10 --to 12
ls f0010.png f0011.png f0012.png >/dev/null 2>&1 && [ ! -e f0009.png ] && [ ! -e f0013.png ] ||
    fail "series: $(ls f*.png | tr '\n' ' ')"

# The C64's: a program loaded at $0801 and a cartridge image, quietly; a speed
# of hundredths reaches them, one above 50 is the arguments' fault.
for out in anim.prg anim.crt; do
    "$c64anim" export anim.ani -o "$out" --fps 12.5 --to 9 >stdout.txt 2>stderr.txt ||
        fail "$out: exit status $?: $(cat stderr.txt)"
    [ ! -s stdout.txt ] && [ ! -s stderr.txt ] || fail "$out: output $(cat stdout.txt stderr.txt)"
done
[ "$(head -c 2 anim.prg | od -An -tx1 | tr -d ' ')" = 0108 ] || fail "anim.prg: no load address \$0801"
[ "$(head -c 16 anim.crt)" = "C64 CARTRIDGE   " ] || fail "anim.crt: no cartridge header"
"$c64anim" export anim.ani -o fast.prg --fps 60 >stdout.txt 2>stderr.txt
status=$?
[ "$status" = 2 ] && grep -q "A PAL C64 shows 50 fields a second, so at most 50 frames a second, not 60" stderr.txt &&
    [ ! -e fast.prg ] || fail "fast.prg: exit status $status: $(cat stderr.txt)"
echo "export: anim.prg, anim.crt at 12.5 fps; fast.prg at 60 fps refused"

[ "$failures" = 0 ] || { echo "export: $failures failures"; exit 1; }
echo "export: every run as expected"
