#!/usr/bin/env bash
# Installs into a temporary DESTDIR as `make install` does, checks the installed
# files as the desktop's own tools read them, removes them with `make
# uninstall`; then builds the Debian package and reads its files and needs.
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dest="$tmp/dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
version=$("$dest/usr/bin/tavlo" --version)
[ "$version" = "TAVLO 0.1.0" ] || fail "installed tavlo --version said: $version"
desktop-file-validate "$dest/usr/share/applications/io.tavlo.Tavlo.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$dest/usr/share/metainfo/io.tavlo.Tavlo.metainfo.xml" >/dev/null || fail "metainfo"
[ -s "$dest/usr/share/icons/hicolor/scalable/apps/io.tavlo.Tavlo.svg" ] || fail "scalable icon"
for size in 16 24 32 48 64 128 256 512; do
  png="$dest/usr/share/icons/hicolor/${size}x${size}/apps/io.tavlo.Tavlo.png"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $png: $(file "$png")"
done
echo "ok: installed files valid"

make -s -C "$src" uninstall DESTDIR="$dest" PREFIX=/usr
left=$(find "$dest" -type f -o -type l)
[ -z "$left" ] || fail "uninstall left: $left"
echo "ok: uninstall removed every installed file"

(cd "$tmp" && cpack -G DEB -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >/dev/null) || fail "cpack"
deb=$(ls "$tmp"/pkg/*.deb)
files=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tavlo ./usr/share/applications/io.tavlo.Tavlo.desktop ./usr/share/metainfo/io.tavlo.Tavlo.metainfo.xml \
  ./usr/share/icons/hicolor/512x512/apps/io.tavlo.Tavlo.png ./usr/share/icons/hicolor/scalable/apps/io.tavlo.Tavlo.svg; do
  grep -q " $f\$" <<< "$files" || fail "package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
  grep -q "$lib" <<< "$depends" || fail "package does not depend on $lib: $depends"
done
echo "ok: package $(basename "$deb") holds the installed files; depends on: $depends"
