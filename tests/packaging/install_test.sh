#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks it against the packaging's
# manifest (<build>/packaging/manifest.txt: kind, tab, path under the prefix):
# exactly the listed files are installed, and each is valid for its kind:
#   program    an executable
#   man        a compressed manual page that man renders without a warning
#   desktop    a valid desktop entry that starts a listed program, with its icon
#              listed at 16 x 16 and 32 x 32
#   icon       a PNG of the size its folder names
#   metainfo   valid AppStream metainfo of the project's version, with a
#              screenshot and a content rating, for a listed desktop entry
#   copyright  a copyright file in the machine-readable format
#   changelog  a compressed Debian changelog whose latest entry is the project's
#              version
#   install_test.sh <build dir> <project version>
set -euo pipefail

build=$1 version=$2
for tool in desktop-file-validate appstreamcli file man dpkg-parsechangelog; do
    command -v "$tool" >/dev/null || { echo "install_test: $tool not found, skipped"; exit 77; }
done
prefix=$(mktemp -d /tmp/install_test.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: FAILED: $*" >&2; exit 1; }

manifest=$build/packaging/manifest.txt
[ -s "$manifest" ] || fail "no manifest $manifest"
cmake --install "$build" --prefix "$prefix" >/dev/null

listed=$(cut -f2 "$manifest" | sort)
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
[ "$listed" = "$installed" ] || fail "installed files differ from the manifest (< listed, > installed):
$(diff <(echo "$listed") <(echo "$installed") | grep '^[<>]')"
listed_as() { awk -F'\t' -v kind="$1" '$1 == kind { print $2 }' "$manifest"; }

while IFS=$'\t' read -r kind path; do
    file=$prefix/$path
    case "$kind" in
      program)
        [ -x "$file" ] || fail "$path is not executable"
        ;;
      man)
        gzip -t "$file" 2>/dev/null || fail "$path is not compressed"
        warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$path: $warnings"
        page=$(basename "$path" .gz)
        MANWIDTH=80 man -l "$file" 2>/dev/null | sed -n '/^NAME/{n;p;q}' | grep -q "${page%.*} " ||
            fail "$path does not render its NAME"
        ;;
      desktop)
        desktop-file-validate "$file" || fail "$path does not validate"
        exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file")
        listed_as program | grep -Fxq "bin/$exec_name" || fail "$path starts $exec_name, not installed"
        icon=$(sed -n 's/^Icon=//p' "$file")
        for size in 16 32; do
            listed_as icon | grep -Fxq "share/icons/hicolor/${size}x${size}/apps/$icon.png" ||
                fail "$path: no $size x $size icon $icon"
        done
        ;;
      icon)
        size=$(sed -n 's:.*/\([0-9]*\)x\1/apps/.*:\1:p' <<<"$path")
        file "$file" | grep -q "PNG image data, $size x $size," || fail "$path is not a $size x $size PNG"
        ;;
      metainfo)
        appstreamcli validate --no-net "$file" || fail "$path does not validate"
        grep -q "<release version=\"$version\"" "$file" || fail "$path has no release $version"
        grep -q '<screenshot type="default">' "$file" || fail "$path has no screenshot"
        grep -q '<content_rating type="oars-1.1"' "$file" || fail "$path has no content rating"
        launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$file")
        listed_as desktop | grep -Fxq "share/applications/$launchable" ||
            fail "$path launches $launchable, not installed"
        ;;
      copyright)
        head -n 1 "$file" |
            grep -Fxq "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
            fail "$path is not in the machine-readable format"
        ;;
      changelog)
        gzip -t "$file" 2>/dev/null || fail "$path is not compressed"
        latest=$(gzip -dc "$file" | dpkg-parsechangelog -l - -S Version)
        [ "$latest" = "$version" ] || fail "$path: latest entry $latest, not $version"
        ;;
      *)
        fail "$path: no check for the kind $kind"
        ;;
    esac
done <"$manifest"

[ "$("$prefix/bin/c64anim" --version)" = "c64anim $version" ] || fail "c64anim --version"
echo "install_test: $(wc -l <"$manifest") files installed as listed, each valid for its kind"
