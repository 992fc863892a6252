#!/usr/bin/env bash
# Builds Farbwacht with Debian 13's Qt 6.8 and runs the QtTest suite and the Xvfb real-window
# tests there: a Debian 13 root made with debootstrap from Debian's packages (kept for the
# next run, and a copy in /var/cache/farbwacht for the next clone), the sources copied in, a
# build with warnings as errors. Then the Mutter test runs in the root against Debian 13's
# own headless Mutter 48, and the KWin test runs the program of that build on this machine's
# headless KWin. Needs root (debootstrap, chroot, unshare); without it, says so and exits 77.
#   bash scripts/test-qt68.sh [--root-only|--build-only|--tests-only] [ROOT_FOLDER]
#                                                    default: build/trixie-root
# --root-only makes the root and stops, --build-only also builds, --tests-only runs the tests
# of the last build: the test command does each while other work runs.
set -euo pipefail
self=$(realpath "$0")
arguments=("$@")
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "SKIP: debootstrap and chroot need root"; exit 77; }
phase=all
case "${1:-}" in
--root-only | --build-only | --tests-only)
    phase=${1#--}
    shift
    ;;
esac
root=$(realpath -m "${1:-build/trixie-root}")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
# debootstrap takes no virtual package: qt6-base-private-dev's dependencies need
# gir1.2-gobject-2.0(-dev), which gir1.2-glib-2.0(-dev) provide, and Mutter's dconf a session
# bus (dbus-session-bus), which dbus-x11 provides, named here. Mutter 48 and what its test
# reads the screen with run in the root: the Qt 6.8 build meets the GNOME it ships with.
packages=build-essential,cmake,ninja-build,pkg-config,qt6-base-dev,qt6-base-private-dev,\
gir1.2-glib-2.0-dev,gir1.2-glib-2.0,libxcb1-dev,libxcb-randr0-dev,\
libwayland-dev,wayland-protocols,qt6-wayland,\
fonts-dejavu-core,fonts-liberation-sans-narrow,xvfb,xauth,xdotool,x11-utils,x11-xserver-utils,strace,python3,\
mutter,pipewire,wireplumber,dbus-daemon,dbus-x11,gstreamer1.0-pipewire,gstreamer1.0-tools,\
gstreamer1.0-plugins-good,python3-dbus,python3-gi,python3-pil

command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
}
# A run of an older version of this script that was killed may have left its mounts of /dev,
# /proc, /sys and /tmp in the root: they go first, and nothing is ever removed across a file
# system boundary.
# Every mount of this script and of debootstrap lives in a mount namespace of its own, which
# ends with the script's last process: a run stopped midway leaves no bind mount behind
# through which a later `rm -rf build` would reach the machine's own /dev, /sys or /tmp.
if [ -z "${FARBWACHT_OWN_MOUNTS:-}" ]; then
    for leftover in $(awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r); do
        umount -l "$leftover"
    done
    unshare --mount --propagation private true 2>/dev/null || {
        echo "SKIP: no mount namespace of its own can be made here (unshare --mount)"
        exit 77
    }
    exec env FARBWACHT_OWN_MOUNTS=1 unshare --mount --propagation private \
        bash "$self" "${arguments[@]}"
fi
# Making a root takes minutes and some 200 CPU-seconds, so a fresh one is also kept, never
# entered, in the machine's cache for the next clone to copy, until the list of packages
# changes (FARBWACHT_ROOT_CACHE, empty: none). Keeping or copying it is left out quietly
# where the disk has no room for it.
cache=${FARBWACHT_ROOT_CACHE-/var/cache/farbwacht}
kept=${cache:+$cache/trixie-$(printf '%s' "$packages" | sha256sum | cut -c1-16)}
# A root made for another list of packages is made anew.
if [ "$phase" != tests-only ] && [ "$(cat "$root/.farbwacht-packages" 2>/dev/null)" != "$packages" ]; then
    rm -rf --one-file-system "$root" "$root.copy"
    if [ -n "$kept" ] && [ -f "$kept/.farbwacht-packages" ] &&
        cp -a --reflink=auto "$kept" "$root.copy" 2>/dev/null; then
        mv "$root.copy" "$root"
        echo "Copied the Debian 13 root kept in $kept"
    else
        rm -rf --one-file-system "$root.copy"
        echo "Making a Debian 13 root in $root"
        debootstrap --variant=minbase --include="$packages" trixie "$root" "$mirror" >/dev/null
        echo "$packages" >"$root/.farbwacht-packages"
        if [ -n "$kept" ]; then
            if mkdir -p "$cache" 2>/dev/null && cp -a --reflink=auto "$root" "$kept.$$" 2>/dev/null
            then
                mv -T "$kept.$$" "$kept" 2>/dev/null || rm -rf --one-file-system "$kept.$$"
            else
                rm -rf --one-file-system "$kept.$$"
            fi
        fi
    fi
fi
[ "$phase" = root-only ] && exit 0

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

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}
if [ "$phase" != tests-only ]; then
    # The sources as git has them (and the work tree's changes), not our build folders.
    rm -rf --one-file-system "$root/farbwacht"
    mkdir -p "$root/farbwacht"
    git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - |
        tar -xf - -C "$root/farbwacht"
    in_root bash -euo pipefail -c '
        qmake6 -query QT_VERSION | sed "s/^/Built with Qt /"
        cmake -G Ninja -S /farbwacht -B /farbwacht/build -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DFARBWACHT_BENCH=OFF >/dev/null
        cmake --build /farbwacht/build -j"$(nproc)" -- --quiet # a failure shows its output
    '
fi
[ "$phase" = build-only ] && exit 0

# Debian 13's Mutter runs in the root with its test. Debian 12's KWin runs here (its test
# skips, saying why, where it is missing); the program and its label probe run in the root,
# which sees this machine's /tmp, where the tests keep their sockets, settings and screenshots.
mount --bind /tmp "$root/tmp"
mounted+=("$root/tmp")
for program in farbwacht tests/label_probe tests/picture_steps; do
    wrapper="$root/farbwacht/build/$(basename "$program").host"
    {
        echo '#!/usr/bin/env bash'
        echo "# Runs the root's $program from outside it, with the surroundings the tests give it."
        echo 'pass=()'
        echo 'for name in DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CONFIG_HOME \'
        echo '    DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM QT_LOGGING_RULES; do'
        echo '    [ -n "${!name:-}" ] && pass+=("$name=${!name}")'
        echo 'done'
        echo "exec chroot '$root' /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 \\"
        echo "    \"\${pass[@]}\" /farbwacht/build/$program \"\$@\""
    } >"$wrapper"
    chmod +x "$wrapper"
done

# The root's own tests and the two compositors' run side by side: most of them wait on a
# screen. Each one's output is shown when it ends.
logs=$(mktemp -d)
declare -A runs
# shellcheck disable=SC2016 # expanded in the root
in_root bash -euo pipefail -c '
        cd /farbwacht/build
        ctest --output-on-failure -j"$(($(nproc) * 2))" \
            -R "^tst_|^realwindow_(core|test_picture|auto_change|display_lost|stopped_instance|scaling|odd_x_servers|nothing_beyond)$|^reliability_"
    ' >"$logs/suite" 2>&1 &
runs[suite]=$!
bash tests/realwindow/kwin.sh "$root/farbwacht/build/farbwacht.host" \
    "$root/farbwacht/build/label_probe.host" "$root/farbwacht/build/picture_steps.host" \
    >"$logs/kwin" 2>&1 &
runs[kwin]=$!
for part in scales surface; do
    in_root env MUTTER_PART=$part bash /farbwacht/tests/realwindow/mutter.sh \
        /farbwacht/build/farbwacht /farbwacht/build/tests/label_probe \
        /farbwacht/build/tests/picture_steps >"$logs/mutter-$part" 2>&1 &
    runs[mutter-$part]=$!
done
failed=0
for name in suite kwin mutter-scales mutter-surface; do
    outcome=0
    wait "${runs[$name]}" || outcome=$?
    echo "== ${name/suite/the suite} with Qt 6.8 =="
    cat "$logs/$name"
    # A compositor test that skips (77) says why; the suite itself never skips.
    [ "$outcome" = 0 ] || { [ "$name" != suite ] && [ "$outcome" = 77 ]; } || failed=1
done
rm -rf "$logs"
exit "$failed"
