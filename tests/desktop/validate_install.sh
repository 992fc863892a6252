#!/usr/bin/env bash
# Installs into a temporary prefix and checks what a desktop reads: the desktop entry and
# the AppStream metainfo pass their validators, and every file is where it belongs.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.example.farbwacht

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml"

expected="bin/farbwacht
share/applications/$id.desktop
share/doc/farbwacht/changelog.gz
share/doc/farbwacht/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/farbwacht.1.gz
share/metainfo/$id.metainfo.xml"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
    echo "FAIL: installed files differ:" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
fi

# The icon name of the desktop entry is the one installed, and each PNG has its size.
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop"
for size in 32 64 128 256; do
    [ "$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")" = "${size}x${size}" ]
done
# The man page renders without warnings.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/farbwacht.1.gz" >/dev/null
echo "PASS: installed files validate"
