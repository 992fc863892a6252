#!/usr/bin/env bash
# Builds the Debian package and checks what a distribution checks: the changelog, the
# copyright file and the compressed man page are in it, its fields name what the program
# recommends, and lintian (where installed) reports no error and no warning. Then, with root
# or password-free sudo, installs it with apt-get on this machine, starts the installed program
# on Xvfb and checks its first frame, removes the package and checks that it left no file
# behind. Without root, or when a farbwacht package is installed already (a user's own
# installation is never touched), that part is skipped and the test exits 77.
set -euo pipefail
build=$1
work=$(mktemp -d)
chmod 755 "$work" # apt's sandbox user reads the package from here
installed=
cleanup() {
    [ -n "$installed" ] && "${sudo[@]}" apt-get purge -y -qq farbwacht >/dev/null 2>&1 || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/farbwacht_*.deb)
chmod 644 "$deb"
info=$(dpkg-deb -I "$deb")
# grep -q leaves a pipe early, which pipefail would count as a failure of the writer.
grep -q "Depends:.*libqt6widgets6" <<<"$info" || { echo "FAIL: no computed dependencies"; exit 1; }
grep -qx " Recommends: qt6-translations-l10n, qt6-wayland, fonts-liberation-sans-narrow | fonts-liberation" <<<"$info" ||
    { echo "FAIL: the package does not recommend the German Qt texts, Wayland and the labels' face"; exit 1; }
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\.||' | grep -v '/$')
for file in /usr/share/doc/farbwacht/changelog.gz /usr/share/doc/farbwacht/copyright \
            /usr/share/man/man1/farbwacht.1.gz; do
    grep -qx "$file" <<<"$files" || { echo "FAIL: $file is not in the package"; exit 1; }
done
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
doc=$work/unpacked/usr/share
grep -q "^farbwacht (1\.[0-9.]*) " <<<"$(gzip -dc "$doc/doc/farbwacht/changelog.gz")" ||
    { echo "FAIL: the changelog is not a Debian changelog"; exit 1; }
grep -q "^\.TH FARBWACHT 1" <<<"$(gzip -dc "$doc/man/man1/farbwacht.1.gz")" ||
    { echo "FAIL: the man page is not the program's"; exit 1; }
grep -q "^License: Expat" "$doc/doc/farbwacht/copyright" ||
    { echo "FAIL: the copyright file names no licence"; exit 1; }
if command -v lintian >/dev/null; then
    # Only informational tags may remain; E: and W: lines fail.
    findings=$(lintian --no-tag-display-limit "$deb" 2>&1 || true)
    if grep -E "^[EW]: " <<<"$findings"; then echo "FAIL: lintian"; exit 1; fi
    echo "lintian: no errors, no warnings"
else
    echo "lintian is not installed: not run"
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || { echo "SKIP: installing needs root"; exit 77; }
    sudo=(sudo -n)
fi
if grep -q "install ok installed" <<<"$(dpkg-query -W -f='${Status}' farbwacht 2>/dev/null)"; then
    echo "SKIP: a farbwacht package is installed already"
    exit 77
fi

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
installed=yes
[ -x /usr/bin/farbwacht ] || { echo "FAIL: /usr/bin/farbwacht missing"; exit 1; }

# The installed program's first frame: the whole screen white.
Xvfb -displayfd 5 -screen 0 640x480x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb=$!
# Beside a busy build Xvfb may take seconds to start; without a display the program aborts.
end=$((SECONDS + 30))
while [ ! -s "$work/display" ] && [ "$SECONDS" -lt "$end" ]; do sleep 0.05; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb /usr/bin/farbwacht >/dev/null 2>&1 &
app=$!
white=
end=$((SECONDS + 30)) # a first start beside a busy build can take long
while [ "$SECONDS" -lt "$end" ]; do
    colours=$("$build/tests/x_pixels" 0 60 640 420 2>&1 | tr '\n' ' ')
    [ "$colours" = "FFFFFF " ] && white=yes && break
    sleep 0.05
done
[ -n "$white" ] || { echo "FAIL: the installed program showed $colours"; exit 1; }
kill "$app"
wait "$app" 2>/dev/null || true
app=

"${sudo[@]}" apt-get purge -y -qq farbwacht >/dev/null
installed=
for file in $files; do
    [ ! -e "$file" ] || { echo "FAIL: $file left behind"; exit 1; }
done
echo "PASS: package installs, starts, and goes without a trace"
