#!/usr/bin/env bash
# Builds Farbwacht with Debian 13's Qt 6.8 and runs the QtTest suite and the Xvfb real-window
# tests there: a Debian 13 root made with debootstrap from Debian's packages (kept for the
# next run), the sources copied in, a build with warnings as errors. Needs root (debootstrap,
# chroot); without it, says so and exits 77.
#   bash scripts/test-qt68.sh [ROOT_FOLDER]        default: build/trixie-root
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "SKIP: debootstrap and chroot need root"; exit 77; }
root=$(realpath -m "${1:-build/trixie-root}")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
packages=build-essential,cmake,pkg-config,qt6-base-dev,libxcb1-dev,libxcb-randr0-dev,\
fonts-dejavu-core,xvfb,xauth,xdotool,imagemagick,x11-utils,x11-xserver-utils,strace,python3

command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
}
# A run that was killed may have left its mounts of /dev, /proc and /sys in the root: they go
# first, and nothing is ever removed across a file system boundary.
for leftover in $(awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r); do
    umount -l "$leftover"
done
if [ ! -x "$root/usr/bin/cmake" ]; then
    rm -rf --one-file-system "$root"
    echo "Making a Debian 13 root in $root"
    debootstrap --variant=minbase --include="$packages" trixie "$root" "$mirror" >/dev/null
fi

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for fs in proc sys dev dev/shm; do
    mkdir -p "$root/$fs"
    mount --bind "/$fs" "$root/$fs"
    mounted+=("$root/$fs")
done

# The sources as git has them (and the work tree's changes), not our build folders.
rm -rf --one-file-system "$root/farbwacht"
mkdir -p "$root/farbwacht"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - |
    tar -xf - -C "$root/farbwacht"

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash -euo pipefail -c '
        qmake6 -query QT_VERSION | sed "s/^/Qt /"
        cmake -S /farbwacht -B /farbwacht/build -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DFARBWACHT_BENCH=OFF >/dev/null
        cmake --build /farbwacht/build -j"$(nproc)" >/dev/null
        cd /farbwacht/build
        ctest --output-on-failure -j"$(nproc)" \
            -R "^tst_|^realwindow_(core|test_picture|auto_change|display_lost|stopped_instance|scaling|odd_x_servers|nothing_beyond)$|^reliability_"
    '
