#!/usr/bin/env bash
# The road of a typical job, taken as a user takes it: on a real X server
# (Xvfb, no window manager), in the C locale, with real keyboard and mouse
# events (xdotool), against the installed programs.
#   1. ffmpeg makes an MPEG-4 part 2 clip, 320 x 240, 40 frames;
#   2. kelvado: the clip's path and a destination prefix typed into the main
#      dialog, Enter, the proposed range accepted; 40 frame files written;
#      its window's class is the one its desktop entry names;
#   3. tessaro in the frames' folder: the first file clicked, the horizontal
#      scroll bar stepped by its arrow, all files selected (click, Shift+click),
#      "Convert", an output name typed into the save dialog; the file must
#      equal, byte for byte, what the converter's core gives for the same
#      files and offsets; its window's class is the one its desktop entry
#      names, and its icon name (what some taskbars show) the application
#      title; on a session bus of the road's own, its launcher entry shows the
#      run's progress and drops it at the end (dbus-monitor hears it);
#   4. c64anim converts the clip with the same scroll position in one step: its
#      file must equal the road's;
#   5. the player opens the road's file; its window's class is the one its
#      desktop entry names; Ctrl+E and a GIF name typed into the export dialog
#      export the whole animation, which ffprobe finds with every frame.
# Every wait is on a condition with a bounded time. Screenshots of each step
# go to the artifact folder.
#   road.sh <build dir> <expected_ani program> <artifact dir>
set -euo pipefail

build=$1 expected=$2 artifacts=$3
for tool in Xvfb xdotool xprop ffmpeg ffprobe import cmake; do
    command -v "$tool" >/dev/null || { echo "road: $tool not found, skipped"; exit 77; }
done

readonly kFrames=40
readonly kFrameFileSize=230454  # 54-byte headers + 320 x 240 x 3 bytes
readonly kAniFrameSize=2048
readonly kColumnClicks=10       # arrow clicks on the horizontal scroll bar

work=$(mktemp -d -t road.XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

rm -rf "$artifacts"
mkdir -p "$artifacts"
shots=0
shot() {
    shots=$((shots + 1))
    import -window root "$(printf '%s/%02d-%s.png' "$artifacts" "$shots" "$1")" 2>/dev/null || true
}
fail() {
    echo "road: FAILED: $*" >&2
    shot failure
    exit 1
}
# wait_for <seconds> <what> <command...>: polls the command until it succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || fail "no $what after ${seconds}s"
        sleep 0.1
    done
}
# The id of the mapped window with exactly this caption, in $window.
find_window() {
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}
window_of() {
    wait_for 30 "window \"$1\"" find_window "$1"
    echo "road: window \"$1\" is $window"
}
ended() {
    [ ! -e "/proc/$1" ] || [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = Z ]
}
size_is() {
    [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ]
}
# The value of an X property of a window, as xprop prints it after " = ".
property_of() {
    xprop -id "$1" "$2" 2>/dev/null | sed -n 's/^[^=]* = //p'
}
# The window's class (WM_CLASS) must be the StartupWMClass of the desktop
# entry, so that docks tie the window to the entry's name and icon.
check_class() {
    local window=$1 entry=$2 want have
    want=$(sed -n 's/^StartupWMClass=//p' "$entry")
    have=$(property_of "$window" WM_CLASS)
    [ -n "$want" ] && [[ "$have" == *"\"$want\""* ]] ||
        fail "window class $have, but $(basename "$entry") names \"$want\""
    echo "road: window class $have, as its desktop entry says"
}
# Clicks at client position x, y of a window (without a window manager the
# window has no frame, so client and window coordinates agree). The server
# takes the move and the click in order, so the click lands where it should.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

echo "road: installing"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/kelvado" ] && [ -x "$prefix/bin/tessaro" ] || fail "programs not installed"

echo "road: starting the X server"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 "X server" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb
# The C locale, as on a machine that has no other: the window titles hold "—",
# which its character set cannot encode.
export LC_ALL=C
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The player keeps its recent files here, not in the home folder.
export XDG_CONFIG_HOME=$work/config

echo "road: making the clip"
clip=$work/clip.avi
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc=size=320x240:rate=25" \
    -frames:v "$kFrames" -c:v mpeg4 -f avi "$clip"

echo "road: extracting frames with kelvado"
frames=$work/frames
mkdir "$frames"
"$prefix/bin/kelvado" >"$artifacts/kelvado.log" 2>&1 &
kelvado=$!
pids+=("$kelvado")
window_of Kelvado
main=$window
shot kelvado-started
check_class "$main" "$prefix"/share/applications/*.kelvado.desktop
xdotool windowfocus --sync "$main"
# The focus starts on "Convert"; Tab reaches "Exit", the source edit,
# "Browse", then the destination edit.
xdotool key --delay 50 Tab Tab
xdotool type --delay 10 "$clip"
xdotool key --delay 50 Tab Tab
xdotool type --delay 10 "$frames/f"
shot kelvado-typed
xdotool key Return
window_of Convert
range=$window
shot kelvado-range
xdotool windowfocus --sync "$range"
xdotool key Return
wait_for 120 "end of kelvado" ended "$kelvado"
wait "$kelvado" || true
shot kelvado-ended

for ((i = 0; i < kFrames; i++)); do
    file=$(printf '%s/f%04d.bmp' "$frames" "$i")
    size_is "$file" "$kFrameFileSize" || fail "$file missing or not $kFrameFileSize bytes"
done
count=$(find "$frames" -type f | wc -l)
[ "$count" = "$kFrames" ] || fail "$count files in the frames folder, not $kFrames"
echo "road: $kFrames frame files of $kFrameFileSize bytes"

echo "road: converting with tessaro"
# A session bus of the road's own, with a monitor of the launcher entry's
# signals, when the machine has dbus-daemon and dbus-monitor.
launcher_log=""
if command -v dbus-daemon >/dev/null && command -v dbus-monitor >/dev/null; then
    dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
    pids+=($!)
    wait_for 20 "session bus" test -s "$work/bus"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
    launcher_log=$work/launcher.log
    dbus-monitor "type='signal',interface='com.canonical.Unity.LauncherEntry'" >"$launcher_log" 2>&1 &
    pids+=($!)
    wait_for 20 "monitor on the bus" test -s "$launcher_log"
fi
(cd "$frames" && exec "$prefix/bin/tessaro") >"$artifacts/tessaro.log" 2>&1 &
tessaro=$!
pids+=("$tessaro")
window_of "Mosaiko converter V0.1"
form=$window
shot tessaro-started
check_class "$form" "$prefix"/share/applications/*.tessaro.desktop
icon_name=$(property_of "$form" _NET_WM_ICON_NAME)
[ "$icon_name" = '"Anim converter V0.1"' ] || fail "icon name $icon_name, not the application title"
# The file list lies at 32, 48 (241 x 121) with rows of 16 pixels, the
# horizontal scroll bar at 384, 249 (80 x 20) with its right arrow at its
# right end, "Convert" at 43, 245 (75 x 25).
click_at "$form" 100 57  # the first file
shot tessaro-first-file
for ((i = 0; i < kColumnClicks; i++)); do click_at "$form" 456 259; done
shot tessaro-scrolled
# Down to the end of the list with the wheel, then Shift+click the last row.
xdotool mousemove --window "$form" 150 100 click --repeat 45 --delay 10 5
xdotool keydown shift
click_at "$form" 100 154
xdotool keyup shift
shot tessaro-all-selected
click_at "$form" 80 257
window_of "Save As"
save=$window
shot tessaro-save-dialog
xdotool windowfocus --sync "$save"
ani=$work/road.ani
xdotool type --delay 10 "$ani"
xdotool key Return
wait_for 120 "animation file of $kFrames frames" size_is "$ani" $((kFrames * kAniFrameSize))
shot tessaro-converted

"$expected" "$work/expected.ani" "$kColumnClicks" 0 "$frames/f0000.bmp" "$frames"/f*.bmp
cmp "$ani" "$work/expected.ani" || fail "the animation file differs from the converter core's"
echo "road: $kFrames frames equal to the converter core's"

# The run's progress on the launcher entry of the installed desktop file: shown
# during the run, taken off at its end.
if [ -n "$launcher_log" ]; then
    entry=$(basename "$prefix"/share/applications/*.tessaro.desktop)
    hidden() { tail -n 12 "$launcher_log" | grep -q 'boolean false'; }
    wait_for 20 "launcher entry taken off" hidden
    grep -q "string \"application://$entry\"" "$launcher_log" ||
        fail "no launcher entry signal for $entry"
    grep -q 'boolean true' "$launcher_log" || fail "the launcher entry never showed progress"
    grep -q 'double 1$' "$launcher_log" || fail "the launcher entry never reached the end"
    echo "road: launcher entry $entry showed $(grep -c 'member=Update' "$launcher_log") updates"
    cp "$launcher_log" "$artifacts/launcher.log"
fi

echo "road: the same job with c64anim"
"$prefix/bin/c64anim" convert "$clip" -o "$work/c64anim.ani" --col "$kColumnClicks" -q ||
    fail "c64anim convert"
cmp "$ani" "$work/c64anim.ani" || fail "c64anim's animation file differs from the road's"
echo "road: c64anim gives the road's $kFrames frames, byte for byte"

echo "road: watching and exporting with the player"
"$prefix/bin/c64anim-player" "$ani" >"$artifacts/player.log" 2>&1 &
pids+=($!)
window_of "$(basename "$ani") — C64 animation player"
player=$window
shot player-started
check_class "$player" "$prefix"/share/applications/*.player.desktop
xdotool windowfocus --sync "$player"
xdotool key ctrl+e
window_of Export
xdotool windowfocus --sync "$window"
shot player-export
# The focus starts in the file field, which proposes the animation's name.
gif=$work/road.gif
xdotool key ctrl+a
xdotool type --delay 10 "$gif"
xdotool key Return
exported() {
    [ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of csv=p=0 "$gif" 2>/dev/null)" = "$kFrames" ]
}
wait_for 60 "GIF of $kFrames frames" exported
shot player-exported
echo "road: the player exported $kFrames frames to $(basename "$gif")"
