#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it: its dependencies come
# from the binaries (shlibdeps), it holds the three programs, the desktop
# files, icons, metainfo and the command line's manual page, and its unpacked programs find every library they link.
#   deb_test.sh <build dir>
set -euo pipefail

build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps ldd; do
    command -v "$tool" >/dev/null || { echo "deb_test: $tool not found, skipped"; exit 77; }
done
out=$(mktemp -d /tmp/deb_test.XXXXXX)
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

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/tessaro ./usr/bin/kelvado ./usr/bin/c64anim \
    ./usr/share/man/man1/c64anim.1.gz ./usr/share/applications/ ./usr/share/metainfo/ \
    ./usr/share/icons/hicolor/16x16/apps/ ./usr/share/icons/hicolor/32x32/apps/; do
    grep -q " $path" <<<"$contents" || fail "package lacks $path"
done

dpkg-deb -x "$deb" "$out/root"
for program in tessaro kelvado c64anim; do
    missing=$(ldd "$out/root/usr/bin/$program" | grep 'not found' || true)
    [ -z "$missing" ] || fail "$program: $missing"
done
echo "deb_test: package complete"
