#!/usr/bin/env bash
# The three desktop programs started as on a bare machine, with an empty
# environment:
#   - without a display, or with one that cannot be opened, each prints one
#     line that says so and exits with status 1 (not Qt's abort);
#   - on a display (Xvfb), in the C locale of an empty environment and with
#     the locale set to C or POSIX, each shows its window and prints nothing;
#     the player's title, which holds a file name and "—", is the same text
#     in WM_NAME (what xdotool and older window managers read) as in
#     _NET_WM_NAME.
# The work folder is removed when every check passed.
#   desktopstart_test.sh <kelvado> <tessaro> <c64anim-player> <sample.ani> <work dir>
set -uo pipefail

kelvado=$1 tessaro=$2 player=$3 sample=$4 work=$5
rm -rf "$work"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
failures=0
fail() {
    echo "desktop start: FAILED: $*" >&2
    failures=$((failures + 1))
}
bare() { env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" "$@"; }

# A display number that no server has.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for program in "$kelvado" "$tessaro" "$player"; do
    name=$(basename "$program")
    while IFS='|' read -r display want; do
        bare ${display:+DISPLAY=$display} "$program" >"$work/out" 2>"$work/err"
        status=$?
        [ "$status" = 1 ] && [ ! -s "$work/out" ] && [ "$(cat "$work/err")" = "$name: $want" ] ||
            fail "$name with DISPLAY='$display': status $status, printed: $(cat "$work/out" "$work/err")"
    done <<EOF
|no display (DISPLAY is not set)
:$free|cannot open display :$free
EOF
done
[ "$failures" != 0 ] || echo "desktop start: without a display, one line and status 1"

for tool in Xvfb xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "desktop start: $tool not found, the rest skipped"; exit 77; }
done
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
pid=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(cat "$work/display")"

# A name that is not ASCII, as the user's files have.
ani="$work/möwe.ani"
cp "$sample" "$ani"
# shows <locale setting> <title> <program> [arguments]: the program's window
# appears with this title, and the program prints nothing.
shows() {
    local settings=$1 title=$2 window="" net
    shift 2
    bare DISPLAY="$display" $settings "$@" >"$work/out" 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        window=$(DISPLAY=$display xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.05
    done
    if [ -z "$window" ]; then
        fail "[$settings] no window whose WM_NAME is \"$title\"; windows: $(
            for w in $(DISPLAY=$display xdotool search --onlyvisible --name . 2>/dev/null); do
                DISPLAY=$display xprop -id "$w" WM_NAME; done)"
    else
        # xprop writes UTF-8 text as octal escapes in the C locale.
        net=$(DISPLAY=$display LC_ALL=C.UTF-8 xprop -id "$window" _NET_WM_NAME |
            sed -n 's/^[^=]* = //p')
        [ "$net" = "\"$title\"" ] || fail "[$settings] _NET_WM_NAME $net, not \"$title\""
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    [ ! -s "$work/out" ] || fail "[$settings] $(basename "$1") printed: $(cat "$work/out")"
}
for settings in "" LC_ALL=C LANG=POSIX; do
    shows "$settings" "möwe.ani — C64 animation player" "$player" "$ani"
done
shows "" "Mosaiko converter V0.1" "$tessaro"
shows "" Kelvado "$kelvado"

[ "$failures" = 0 ] || exit 1
echo "desktop start: windows shown and titled alike in any locale, nothing printed"
rm -rf "$work"
