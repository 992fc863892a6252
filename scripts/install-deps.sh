#!/usr/bin/env bash
# Installs what Farbwacht needs from Debian's packages: what building and running need, and
# with --tests also what the tests and the benchmark need. Does nothing when everything is
# there already; uses sudo when not run as root.
#   install-deps.sh [--tests | --list-build | --list-tests]
set -euo pipefail

# Liberation Sans Narrow, whose widths fit the labels' boxes at the sizes they were laid out
# for: a package of its own since Debian 13 and Ubuntu 24.04, part of fonts-liberation
# before. Which one this system has is known once the package lists are read.
narrow_font=fonts-liberation-sans-narrow
narrow_font_package() {
    if apt-cache show fonts-liberation-sans-narrow >/dev/null 2>&1 ||
        ! apt-cache show fonts-liberation >/dev/null 2>&1; then
        echo fonts-liberation-sans-narrow
    else
        echo fonts-liberation
    fi
}

build=(
    build-essential cmake pkg-config qt6-base-dev qt6-base-private-dev    # build
    libxcb1-dev libxcb-randr0-dev                                         # the X server directly
    libwayland-dev wayland-protocols                                      # the compositor directly
    fonts-dejavu-core qt6-translations-l10n qt6-wayland                   # run: fonts, German, Wayland
    "$narrow_font"                                                        # the labels' face
)
tests=(
    ninja-build                                                           # the tests' builds
    xvfb xauth xdotool imagemagick x11-utils                              # real-window tests
    openbox xfwm4 dbus-bin                                                # window managers
    libsm-dev                                                             # a logout
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils          # two screens
    weston                                                                # Wayland
    kwin-wayland mutter pipewire wireplumber dbus-daemon                  # Plasma, GNOME
    gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good    # their screens
    python3-dbus python3-gi python3-pil                                   # read back
    desktop-file-utils appstream man-db lintian                           # install checks
    libxcb-xtest0-dev python3 strace                                      # benchmarks
)

case ${1:-} in
--list-build) printf '%s\n' "${build[@]/#$narrow_font/$(narrow_font_package)}"; exit 0 ;;
--list-tests) printf '%s\n' "${tests[@]}"; exit 0 ;;
--tests) packages=("${build[@]}" "${tests[@]}") ;;
"") packages=("${build[@]}") ;;
*) echo "usage: $0 [--tests | --list-build | --list-tests]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    if [ "$package" = "$narrow_font" ]; then
        fc-list -q "Liberation Sans Narrow" 2>/dev/null || missing+=("$package")
    elif ! grep -q "install ok installed" <<<"$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
missing=("${missing[@]/#$narrow_font/$(narrow_font_package)}")
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
