#!/usr/bin/env bash
# Builds the Debian package twice, from the same source in two build folders at different
# paths with the same SOURCE_DATE_EPOCH, and checks that the two .deb files are byte for byte
# the same. SOURCE_DATE_EPOCH defaults to the time of the last commit.
#   bash scripts/check-reproducible.sh [WORK_FOLDER]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 1765584000)}

build_package() { # FOLDER
    cmake -S "$source" -B "$1" -DCMAKE_BUILD_TYPE=Release -DFARBWACHT_TESTS=OFF \
        -DFARBWACHT_BENCH=OFF >/dev/null
    cmake --build "$1" -j"$(nproc)" >/dev/null
    (cd "$1" && cpack -G DEB -B "$1/package" >/dev/null 2>&1)
    ls "$1"/package/farbwacht_*.deb
}

first=$(build_package "$work/one")
second=$(build_package "$work/second-build-at-another-path")
if cmp -s "$first" "$second"; then
    echo "PASS: the same package twice, $(sha256sum <"$first" | cut -c1-16)…" \
         "(SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
    exit 0
fi
echo "FAIL: the two packages differ"
cmp "$first" "$second" || true
if command -v diffoscope >/dev/null; then diffoscope "$first" "$second" || true; fi
exit 1
