#!/usr/bin/env bash
# Takes the README's screenshots on the typical job it describes, on Xvfb under
# openbox (for the title bars; scripts/setup does not install it), typed and
# clicked with xdotool, captured with ImageMagick:
#   kelvado-main.png   the main dialog with clip.avi and the prefix /tmp/frames/f
#   kelvado-range.png  the range dialog proposing the whole clip
#   tessaro-start.png  tessaro as it starts in the sample frames folder: the
#                      folder list scrolled to that folder, "/" out of sight
#   tessaro.png        /tmp/frames chosen, f0000.bmp clicked, the window moved
#                      25 steps right and 30 down (the scroll bars at 25 and 30)
#   player.png         the player with the sample animation, stepped to frame 18
#   player-export.png  its export dialog, to /tmp/clip.gif at scale 2
#   docs/screenshots.sh [<build dir> [<output dir>]]   (build/dev, docs)
# The frames go to /tmp/frames, which must not hold anything else.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/dev}")
out=$(realpath "${2:-docs}")
for tool in xvfb-run openbox xdotool xwininfo xprop import convert; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool not found" >&2; exit 1; }
done
if [ -e /tmp/frames ] && [ -n "$(find /tmp/frames -mindepth 1 -not -name 'f*.bmp')" ]; then
    echo "screenshots: /tmp/frames holds other files" >&2
    exit 1
fi

if [ -z "${SCREENSHOTS_ON_X:-}" ]; then
    exec env SCREENSHOTS_ON_X=1 xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$build" "$out"
fi

openbox >/dev/null 2>&1 &
wm=$!
work=$(mktemp -d)
trap 'kill $wm 2>/dev/null || true; rm -rf "$work"' EXIT
# The player keeps its recent files here, not in the home folder.
export XDG_CONFIG_HOME=$work/config
sleep 1

# The visible window with exactly this caption.
window_of() {
    local id
    for _ in $(seq 50); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "screenshots: no window \"$1\"" >&2
    exit 1
}
# A window with its frame, title bar included, cut out of the screen.
shot() {
    local w=$1 file=$2 x y width height l r t b info
    info=$(xwininfo -id "$w")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    width=$(sed -n 's/.*Width: *//p' <<<"$info")
    height=$(sed -n 's/.*Height: *//p' <<<"$info")
    read -r l r t b <<<"$(xprop -id "$w" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    sleep 0.5
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$((width + l + r))x$((height + t + b))+$((x - l))+$((y - t))" \
        +repage "$file"
    echo "screenshots: $file"
}

rm -rf /tmp/frames
mkdir /tmp/frames
cd "$build/samples"
"$build/extractor/kelvado" &
kelvado=$!
main=$(window_of Kelvado)
xdotool windowfocus --sync "$main"
# The focus starts on Convert; Tab reaches Exit, Source AVI, Browse, then
# Destination BMP.
xdotool key --delay 50 Tab Tab
xdotool type --delay 10 clip.avi
xdotool key --delay 50 Tab Tab
xdotool type --delay 10 /tmp/frames/f
shot "$main" "$out/kelvado-main.png"
xdotool key Return
range=$(window_of Convert)
shot "$main" "$out/kelvado-range.png"
xdotool windowfocus --sync "$range"
xdotool key Return
wait "$kelvado" || true

cd "$build/samples/frames"
"$build/converter/tessaro" &
tessaro=$!
form=$(window_of "Mosaiko converter V0.1")
xdotool windowmove --sync "$form" 40 60
shot "$form" "$out/tessaro-start.png"
# In the folder list (client 304, 48): Home shows "/", Enter opens it, then the
# first letters of a folder and Enter open that one.
# Each step waits for the window to take the one before.
step() {
    "$@"
    sleep 0.5
}
step xdotool mousemove --window "$form" 400 100 click 1
step xdotool key Home Return
step xdotool type --delay 50 tmp
step xdotool key Return
step xdotool type --delay 50 frames
step xdotool key Return
step xdotool mousemove --window "$form" 100 57 click 1  # f0000.bmp, the first file
# The scroll bars: a click on the horizontal one's right arrow (456, 259) steps it and gives it
# the keys, then the arrow keys; the same with the vertical one's lower arrow.
step xdotool mousemove --window "$form" 456 259 click 1
step xdotool key --delay 20 --repeat 24 Right
step xdotool mousemove --window "$form" 482 261 click 1
step xdotool key --delay 20 --repeat 29 Down
shot "$form" "$out/tessaro.png"
kill "$tessaro"

cd "$build/samples"
"$build/player/c64anim-player" sample.ani &
player=$!
window=$(window_of "sample.ani — C64 animation player")
xdotool windowmove --sync "$window" 40 40
xdotool windowfocus --sync "$window"
step xdotool key --delay 20 --repeat 18 Right
shot "$window" "$out/player.png"
step xdotool key ctrl+e
# (xdotool finds the dialog by the start of its title only.)
export=$(window_of "Export.*")
xdotool windowfocus --sync "$export"
# The focus starts in File; Tab Tab passes Browse to Scale.
step xdotool key ctrl+a
step xdotool type --delay 10 /tmp/clip.gif
step xdotool key Tab Tab ctrl+a
step xdotool type 2
shot "$window" "$out/player-export.png"
kill "$player"
