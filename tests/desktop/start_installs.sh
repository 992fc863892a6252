#!/usr/bin/env bash
# The start command installs only what building and running need: at most 15 packages, each
# one either read while the build is configured or one the running program needs (fonts, the
# German Qt translations, Qt's Wayland platform). A test-only package added to its list
# (a compositor, an X server, a window manager, a test or packaging tool) is read by no
# configuration and fails here.
#   start_installs.sh SOURCE_DIR
set -euo pipefail
SOURCE=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mapfile -t build < <(bash "$SOURCE/scripts/install-deps.sh" --list-build)
[ ${#build[@]} -le 15 ] || fail "the start command installs ${#build[@]} packages"
runtime=(fonts-dejavu-core fonts-liberation fonts-liberation-sans-narrow qt6-translations-l10n qt6-wayland)

# The start command's configuration, every file it opens or runs traced.
strace -f -qq -e trace=%file -o "$WORK/trace" \
    cmake -S "$SOURCE" -B "$WORK/build" -DCMAKE_BUILD_TYPE=Release -DFARBWACHT_TESTS=OFF \
    -DFARBWACHT_BENCH=OFF >"$WORK/cmake.log" 2>&1 || fail "configure: $(tail -5 "$WORK/cmake.log")"
grep -oE '"/[^"]+"' "$WORK/trace" | tr -d '"' | sort -u >"$WORK/tried"
# The files themselves, as found and as their links lead: a directory that was searched reads
# nothing of its packages.
while read -r path; do
    [ -f "$path" ] && echo "$path"
done <"$WORK/tried" >"$WORK/files" || true
{ cat "$WORK/files"; xargs -r -a "$WORK/files" -d '\n' realpath; } | sort -u >"$WORK/paths"
# dpkg -S names the package of each file it knows; a path a package does not own is skipped.
{ xargs -a "$WORK/paths" -d '\n' dpkg -S 2>/dev/null || true; } | cut -d: -f1 |
    tr ', ' '\n\n' | sed '/^$/d' | sort -u >"$WORK/used"

# A package counts as read when a file of its own was; a metapackage (build-essential) or a
# transitional one (pkg-config), which owns no file outside /usr/share (its documentation and
# lists), when a file of a package it depends on was.
read_by_configure() {
    grep -qx "$1" "$WORK/used" && return 0
    local owned depends
    owned=$(dpkg -L "$1" | grep -v '^/usr/share/' | while read -r path; do
        [ -f "$path" ] && echo "$path"
    done || true)
    [ -z "$owned" ] || return 1
    depends=$(dpkg-query -W -f='${Depends}' "$1" 2>/dev/null | tr ',|' '\n\n' |
        sed -E 's/\(.*\)//; s/:any//; s/ //g' | sed '/^$/d')
    grep -qxFf <(printf '%s\n' $depends) "$WORK/used"
}

for package in "${build[@]}"; do
    [[ " ${runtime[*]} " == *" $package "* ]] && continue
    read_by_configure "$package" || fail "$package is in the start command's list, but" \
        "configuring the build reads nothing of it"
done
echo "PASS: the start command installs ${#build[@]} packages, each one building or running needs"
