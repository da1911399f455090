#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it: its dependencies come
# from the binaries (shlibdeps), its description is the summary and plain text
# lines, it holds exactly the files of the packaging's manifest under /usr, its
# unpacked programs find every library they link, and lintian reports no error
# and no warning (its informational tags are printed).
#   deb_test.sh <build dir>
set -euo pipefail

build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps ldd lintian; do
    command -v "$tool" >/dev/null || { echo "deb_test: $tool not found, skipped"; exit 77; }
done
out=$(mktemp -d -t deb_test.XXXXXX)
trap 'rm -rf "$out"' EXIT
fail() { echo "deb_test: FAILED: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; fail "cpack"; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no package built"
deb=${debs[0]}
echo "deb_test: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "deb_test: Depends: $depends"
for package in libqt6widgets6 libqt6gui6 libqt6core6 libavformat59 libavcodec59 libswscale6 \
    libavutil57 libc6 libstdc++6; do
    tr ',|' '\n\n' <<<"$depends" | awk '{print $1}' | grep -Fxq "$package" ||
        fail "Depends lacks $package"
done

description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "Description has no text after its summary"
# A ";" opening a line is the separator of a CMake list, not text.
if tail -n +2 <<<"$description" | grep '^ *;'; then
    fail "Description lines above begin with \";\""
fi

manifest=$build/packaging/manifest.txt
listed=$(cut -f2 "$manifest" | sed 's:^:usr/:' | sort)
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
[ "$listed" = "$packaged" ] || fail "packaged files differ from the manifest (< listed, > packaged):
$(diff <(echo "$listed") <(echo "$packaged") | grep '^[<>]')"

dpkg-deb -x "$deb" "$out/root"
for program in $(awk -F'\t' '$1 == "program" { print $2 }' "$manifest"); do
    missing=$(ldd "$out/root/usr/$program" | grep 'not found' || true)
    [ -z "$missing" ] || fail "$program: $missing"
done

# Overrides, each with its reason, would ship in the package itself
# (usr/share/lintian/overrides/c64anim), and so be listed in the manifest.
# lintian leaves a file of its cache (mldbm-elf-*) in its temporary folder.
status=0
tags=$(TMPDIR=$out lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$tags" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
echo "deb_test: package complete, lintian clean"
