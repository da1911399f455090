#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the layout a desktop
# expects: the three programs in bin/, the command line's manual page, a valid desktop entry for each whose icon is
# in the hicolor theme at 16 x 16 and 32 x 32, and a valid AppStream metainfo
# file carrying the extractor's version.
#   install_test.sh <build dir> <project version>
set -euo pipefail

build=$1 version=$2
for tool in desktop-file-validate appstreamcli file; do
    command -v "$tool" >/dev/null || { echo "install_test: $tool not found, skipped"; exit 77; }
done
prefix=$(mktemp -d /tmp/install_test.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in tessaro kelvado c64anim; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
done
[ "$("$prefix/bin/c64anim" --version)" = "c64anim $version" ] || fail "c64anim --version"
man_page=$prefix/share/man/man1/c64anim.1.gz
gzip -t "$man_page" 2>/dev/null || fail "$man_page missing or not gzip"
if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "c64anim(1): $warnings"
    MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q "THE WINDOW BEFORE THE FIRST FRAME" ||
        fail "c64anim(1) does not render"
fi

desktops=("$prefix"/share/applications/*.desktop)
[ ${#desktops[@]} -eq 2 ] || fail "expected 2 desktop entries, found ${#desktops[@]}"
for desktop in "${desktops[@]}"; do
    desktop-file-validate "$desktop" || fail "$desktop does not validate"
    exec_name=$(sed -n 's/^Exec=//p' "$desktop")
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -x "$prefix/bin/$exec_name" ] || fail "$desktop starts $exec_name, which is not installed"
    for size in 16 32; do
        png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
        file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a $size x $size PNG"
    done
done

metainfos=("$prefix"/share/metainfo/*.metainfo.xml)
[ ${#metainfos[@]} -eq 1 ] || fail "expected 1 metainfo file, found ${#metainfos[@]}"
appstreamcli validate --no-net "${metainfos[0]}" || fail "${metainfos[0]} does not validate"
grep -q "<release version=\"$version\"" "${metainfos[0]}" || fail "metainfo has no release $version"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${metainfos[0]}")
[ -f "$prefix/share/applications/$launchable" ] || fail "metainfo launches $launchable, not installed"
echo "install_test: layout, desktop entries, icons, metainfo and manual page valid"
