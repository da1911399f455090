#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks it against the packaging's
# manifest (<build>/packaging/manifest.txt: kind, tab, path under the prefix):
# exactly the listed files are installed, and each is valid for its kind:
#   program    an executable
#   man        a compressed manual page that man renders without a warning
#   desktop    a valid desktop entry that starts a listed program, with its icon
#              listed at 16 x 16 and 32 x 32, and every MIME type it opens
#              defined by a listed MIME package
#   icon       a PNG of the size its folder names
#   metainfo   valid AppStream metainfo of the project's version, with a
#              screenshot and a content rating, for a listed desktop entry
#   copyright  a copyright file in the machine-readable format
#   changelog  a compressed Debian changelog whose latest entry is the project's
#              version
#   mime       a MIME package that update-mime-database takes, by which GLib
#              types .ani files of ours as animations and leaves a Windows
#              animated cursor (also .ani, RIFF/ACON) a cursor, both with the
#              package in a prefix of its own and merged into one database with
#              the shared types, as the Debian package installs it; Qt does the
#              same in the merged database (in a prefix of its own it stops at
#              the first name match: see docs/formats.md)
# and, with the prefix's desktop database built, GIO opens each MIME type a
# desktop entry names with that entry.
#   install_test.sh <build dir> <project version> <qtmimetype> <sample .ani>
set -euo pipefail

build=$1 version=$2 qtmimetype=$3 sample=$4
for tool in desktop-file-validate appstreamcli file man dpkg-parsechangelog update-mime-database update-desktop-database gio; do
    command -v "$tool" >/dev/null || { echo "install_test: $tool not found, skipped"; exit 77; }
done
prefix=$(mktemp -d -t install_test.XXXXXX)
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

# The MIME checks: files of ours (whole frames; a run that stopped inside frame
# 0) and a cursor's RIFF header with its first chunk, "anih" of 36 bytes.
files=$prefix.files
mkdir "$files"
trap 'rm -rf "$prefix" "$files"' EXIT
cp "$sample" "$files/ours.ani"
head -c 1000 "$sample" >"$files/cut.ani"
printf 'RIFF\x34\x00\x00\x00ACONanih\x24\x00\x00\x00\x24\x00\x00\x00' >"$files/cursor.ani"
head -c 32 /dev/zero >>"$files/cursor.ani"
gio_type() {
    XDG_DATA_HOME=$files/none XDG_DATA_DIRS=$1 gio info -a standard::content-type "$2" |
        sed -n 's/^ *standard::content-type: //p'
}
qt_type() { XDG_DATA_HOME=$files/none XDG_DATA_DIRS=$1 "$qtmimetype" "$2" | sed 's/^.*: //'; }
# check_types <MIME package> <data dirs> <what they are> <gio_type or qt_type>
check_types() {
    local name type want
    for name in ours cut cursor; do
        type=$("$4" "$2" "$files/$name.ani")
        want=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$1")
        [ $name = cursor ] && want=application/x-navi-animation
        [ "$type" = "$want" ] || fail "$3 ($4): $name.ani is $type, not $want"
    done
}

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
        for type in $(sed -n 's/^MimeType=//p' "$file" | tr ';' ' '); do
            for package in $(listed_as mime); do
                grep -q "<mime-type type=\"$type\">" "$prefix/$package" && continue 2
            done
            fail "$path opens $type, which no listed MIME package defines"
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
      mime)
        update-mime-database "$prefix/share/mime" || fail "update-mime-database rejects $path"
        check_types "$file" "$prefix/share:/usr/share" "own database" gio_type
        merged=$files/merged
        rm -rf "$merged" && mkdir -p "$merged/mime/packages"
        cp /usr/share/mime/packages/freedesktop.org.xml "$file" "$merged/mime/packages/"
        update-mime-database "$merged/mime" || fail "update-mime-database rejects the merged packages"
        check_types "$file" "$merged" "merged database" gio_type
        check_types "$file" "$merged" "merged database" qt_type
        ;;
      *)
        fail "$path: no check for the kind $kind"
        ;;
    esac
done <"$manifest"

# A double-click in a file manager: once the prefix's desktop database is built
# (update-desktop-database, as for a prefix the README says), GIO opens each type
# that a desktop entry names with that entry.
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database rejects the entries"
for path in $(listed_as desktop); do
    for type in $(sed -n 's/^MimeType=//p' "$prefix/$path" | tr ';' ' '); do
        default=$(PATH=$prefix/bin:$PATH XDG_DATA_HOME=$files/none XDG_DATA_DIRS=$prefix/share:/usr/share \
            XDG_CONFIG_HOME=$files/none XDG_CONFIG_DIRS=$files/none gio mime "$type" | sed -n '1s/^.*: //p')
        [ "$default" = "$(basename "$path")" ] ||
            fail "GIO opens $type with ${default:-nothing}, not $(basename "$path")"
    done
done

[ "$("$prefix/bin/c64anim" --version)" = "c64anim $version" ] || fail "c64anim --version"
[ "$(QT_QPA_PLATFORM=offscreen "$prefix/bin/c64anim-player" --version)" = "c64anim-player $version" ] ||
    fail "c64anim-player --version"
echo "install_test: $(wc -l <"$manifest") files installed as listed, each valid for its kind"
