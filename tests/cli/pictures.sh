#!/usr/bin/env bash
# convert's picture options on the command line: each usage error (status 2,
# nothing written), the defaults' bytes, the same colours from the options
# however they are spelled, and a batch handing the options on to each clip.
#   pictures.sh <c64anim> <work dir>
set -uo pipefail

c64anim=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
command -v ffmpeg >/dev/null || { echo "pictures: ffmpeg not found, skipped"; exit 77; }

failures=0
fail() {
    echo "pictures: FAILED: $*" >&2
    failures=$((failures + 1))
}

ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x180:rate=12 -frames:v 12 \
    -c:v mjpeg -f avi a.avi
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=200x150:rate=12 -frames:v 9 \
    -c:v mjpeg -f avi b.avi
mkdir out

# usage <name> <stderr text> <arguments...>
usage() {
    local name=$1 text=$2
    shift 2
    rm -f out/*
    "$c64anim" convert "$@" -o out/x.ani -q 2>stderr.txt
    local got=$?
    [ "$got" = 2 ] || fail "$name: exit status $got, not 2"
    grep -qF -- "$text" stderr.txt || fail "$name: stderr lacks \"$text\": $(cat stderr.txt)"
    [ -z "$(ls out)" ] || fail "$name: wrote $(ls out)"
}
usage "two framings" "excludes" a.avi --fit --fill
usage "window and fit" "excludes" a.avi --window --fit
usage "unknown pad" "--pad mauve is no C64 colour and no #RRGGBB" a.avi --fit --pad mauve
usage "short hex pad" "no C64 colour" a.avi --fit --pad '#12345'
usage "unknown colours" "--colours" a.avi --colours best
usage "unknown dither" "--dither" a.avi --dither random
usage "dither with luma" "--dither takes the nearest colours, not --colours luma" \
    a.avi --dither ordered --colours luma

# The defaults, spelled out, give the default bytes.
"$c64anim" convert a.avi -o out/default.ani -q || fail "default"
"$c64anim" convert a.avi -o out/spelled.ani -q --window --colours luma --dither none \
    || fail "spelled out"
cmp -s out/default.ani out/spelled.ani || fail "--window --colours luma --dither none changed the bytes"
# A dither takes the nearest colours; a pad's name, index and #RRGGBB are one colour.
"$c64anim" convert a.avi -o out/implied.ani -q --fit --pad blue --dither diffusion || fail "implied"
"$c64anim" convert a.avi -o out/named.ani -q --fit --pad 6 --colours nearest --dither diffusion \
    || fail "named"
"$c64anim" convert a.avi -o out/hex.ani -q --fit --pad '#352879' --colours nearest \
    --dither diffusion || fail "hex"
cmp -s out/implied.ani out/named.ani || fail "--dither without --colours is not nearest"
cmp -s out/named.ani out/hex.ani || fail "--pad 6 and #352879 differ"
cmp -s out/default.ani out/implied.ani && fail "--fit --dither diffusion gave the default bytes"

# A batch hands the options on: each clip as converted alone.
mkdir batch
"$c64anim" convert a.avi b.avi -o batch -q --fill --dither ordered || fail "batch"
for clip in a b; do
    "$c64anim" convert $clip.avi -o out/$clip.ani -q --fill --dither ordered || fail "$clip alone"
    cmp -s batch/$clip.ani out/$clip.ani || fail "batch/$clip.ani differs from $clip alone"
done

if [ "$failures" -gt 0 ]; then
    echo "pictures: $failures failed"
    exit 1
fi
echo "pictures: all passed"
