#!/usr/bin/env bash
# Installs what building, running and testing Farbwacht need, from Debian's packages.
# Does nothing when everything is there already; uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake pkg-config qt6-base-dev fonts-dejavu-core       # build and run
    libxcb1-dev libxcb-randr0-dev                                         # the X server directly
    libwayland-dev wayland-protocols                                      # the compositor directly
    qt6-translations-l10n                                                 # German Qt dialogs
    xvfb xauth xdotool imagemagick x11-utils                              # real-window tests
    openbox xfwm4 dbus-bin                                                # window managers
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils          # two screens
    weston qt6-wayland                                                    # Wayland
    kwin-wayland mutter pipewire wireplumber dbus-daemon                  # Plasma, GNOME
    gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good    # their screens
    python3-dbus python3-gi python3-pil                                   # read back
    desktop-file-utils appstream man-db lintian                           # install checks
    libxcb-xtest0-dev python3 strace                                      # benchmarks
)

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
