#!/usr/bin/env bash
# Installs what Farbwacht needs from Debian's packages: what building and running need, and
# with --tests also what the tests and the benchmark need. Does nothing when everything is
# there already; uses sudo when not run as root.
#   install-deps.sh [--tests | --list-build | --list-tests]
set -euo pipefail

build=(
    build-essential cmake pkg-config qt6-base-dev qt6-base-private-dev    # build
    libxcb1-dev libxcb-randr0-dev                                         # the X server directly
    libwayland-dev wayland-protocols                                      # the compositor directly
    fonts-dejavu-core qt6-translations-l10n qt6-wayland                   # run: fonts, German, Wayland
)
tests=(
    ninja-build                                                           # the tests' builds
    xvfb xauth xdotool imagemagick x11-utils                              # real-window tests
    openbox xfwm4 dbus-bin                                                # window managers
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils          # two screens
    weston                                                                # Wayland
    kwin-wayland mutter pipewire wireplumber dbus-daemon                  # Plasma, GNOME
    gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good    # their screens
    python3-dbus python3-gi python3-pil                                   # read back
    desktop-file-utils appstream man-db lintian                           # install checks
    libxcb-xtest0-dev python3 strace                                      # benchmarks
)

case ${1:-} in
--list-build) printf '%s\n' "${build[@]}"; exit 0 ;;
--list-tests) printf '%s\n' "${tests[@]}"; exit 0 ;;
--tests) packages=("${build[@]}" "${tests[@]}") ;;
"") packages=("${build[@]}") ;;
*) echo "usage: $0 [--tests | --list-build | --list-tests]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! grep -q "install ok installed" <<<"$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
