#!/usr/bin/env bash
# Takes the README's screenshot of the C64 itself: frame 18 of the sample
# animation (the frame of player.png) exported as a C64 program, run in the
# emulator of the C64 tests (tests/c64/c64run.js, set up by scripts/setup), its
# raw screen with the border at twice its size:
#   c64-emulator.png
#   docs/c64screenshot.sh [<build dir> [<output dir>]]   (build/dev, docs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/dev}")
out=$(realpath "${2:-docs}")
command -v convert >/dev/null || { echo "c64screenshot: convert not found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/cli/c64anim" export "$build/samples/sample.ani" -o "$work/frame18.prg" --from 18 --to 18
# Autostart loads and starts the program in some 270 fields.
node tests/c64/c64run.js "$work/frame18.prg" "$work/screens" --warmup 400 --fields 1
convert -size 384x272 -depth 8 "rgb:$work/screens/0000.rgb" -filter point -resize 200% \
    "$out/c64-emulator.png"
