#!/usr/bin/env bash
# On headless KWin (Plasma's compositor) with a 1920 x 1080 output at scales 1, 1.25, 1.5 and
# 2, once with XWayland as KWin has it by default (an X screen in scaled units) and once with
# XWayland in the output's own pixels ([Xwayland] Scale in kwinrc). The program picks its
# platform by itself; the stored colour and the test picture cover the output, the
# resolution label reads 1920 x 1080, and the picture is the output's own pixels at every
# scale: X11 where XWayland has them, else Wayland (with Qt 6.4 the picture on a surface of
# its own).
#   kwin.sh FARBWACHT LABEL_PROBE PICTURE_STEPS
source "$(dirname "$0")/lib.sh"
PROBE=$2
STEPS=$3
source "$(dirname "$0")/compositor_lib.sh"
skip_unless kwin_wayland dbus-daemon

# KWin's binary carries a file capability that an unprivileged container cannot grant; a
# plain copy runs without it.
cp "$(command -v kwin_wayland)" "$WORK/kwin_wayland"

# output_shot: KWin's output now, in $WORK/output.ppm, from the shooter that runs beside it.
output_shot() {
    local answer
    rm -f "$WORK/output.ppm"
    [ -n "${SHOOTER[1]:-}" ] || fail "the screenshot helper ended: $(cat "$SESSION/shooter.log")"
    echo "$WORK/output.ppm" >&"${SHOOTER[1]}"
    read -r -t 30 answer <&"${SHOOTER[0]}" ||
        fail "the screenshot helper did not answer in 30 s: $(cat "$SESSION/shooter.log")"
    [ "$answer" = ok ]
}

# start_kwin SCALE XWAYLAND_SCALE: KWin's output at SCALE; XWayland's screen scaled by
# XWAYLAND_SCALE ("" for KWin's default).
start_kwin() {
    new_session
    if [ -n "$2" ]; then
        printf '[Xwayland]\nScale=%s\n' "$2" >"$XDG_CONFIG_HOME/kwinrc"
    fi
    local logical_w logical_h
    # KWin's output has the logical size times the scale, rounded: 1366 x 768 at 1.25 is
    # 1093 x 614 units.
    logical_w=$(awk -v s="$1" -v w="$OUTPUT_W" 'BEGIN { printf "%.0f", w / s }')
    logical_h=$(awk -v s="$1" -v h="$OUTPUT_H" 'BEGIN { printf "%.0f", h / s }')
    export WAYLAND_DISPLAY=farbwacht-kwin
    OUTPUT_SCALE=$1
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$PY" "$HERE/x_sockets.py" "$SESSION/x" \
        "$WORK/kwin_wayland" --virtual --xwayland --width "$logical_w" --height "$logical_h" \
        --scale "$1" --socket "$WAYLAND_DISPLAY" >"$SESSION/kwin.log" 2>&1 &
    PIDS+=($!)
    wait_until 30 test -s "$SESSION/x" || fail "KWin did not start: $(tail -3 "$SESSION/kwin.log")"
    export DISPLAY=":$(head -n1 "$SESSION/x")"
    X_LOCK=$DISPLAY
    wait_until 60 xdpyinfo >/dev/null 2>&1 ||
        fail "KWin's XWayland did not start: $(tail -3 "$SESSION/kwin.log")"
    coproc SHOOTER { exec "$PY" "$HERE/kwin_shot.py" 2>"$SESSION/shooter.log"; }
    PIDS+=("$SHOOTER_PID")
    wait_until 30 output_shot || fail "no screenshot of KWin's output"
}

end_kwin() {
    end_session
    rm -f "/tmp/.X${X_LOCK#:}-lock" "/tmp/.X11-unix/X${X_LOCK#:}"
}
trap 'end_kwin; cleanup' EXIT

# A platform the user names wins, even where another route is exact: on Wayland at 1.25
# Qt 6.4 draws at 2, and the gratings show KWin's shrinking. It runs on the KWin of the case
# "1.25 1.25", once the last program's picture has left the output.
picture_gone() {
    ! picture_shown
}
platform_named_wins() {
    wait_until 30 picture_gone || fail "the test picture stays on the output after the program ended"
    QT_QPA_PLATFORM=wayland start_stored 7
    wait_until 60 picture_shown || fail "QT_QPA_PLATFORM=wayland: the test picture is not shown"
    grep -q "platform as Qt chooses .*QT_QPA_PLATFORM" "$WORK/app.log" ||
        fail "QT_QPA_PLATFORM=wayland: the user's platform was not taken"
    if [ "$(qt_version)" -lt 605 ]; then
        [ "$(gray_pixels)" -gt 0 ] || fail "QT_QPA_PLATFORM=wayland: the program ran as an X11 client"
    fi
    stop_app
    echo "QT_QPA_PLATFORM=wayland wins over the exact X11 route"
}

# scale, XWayland's scale, whether the picture must be exact, the output's size
cases=(
    "1 '' yes"
    "1.25 '' yes"    # XWayland has scaled units: Wayland, the picture on a surface of its own
    "1.25 1.25 yes"  # XWayland in the output's pixels: the program runs as an X11 client
    "1.5 '' yes"
    "1.5 1.5 yes"
    "2 '' yes"
    "1.25 '' yes 1366x768" # a logical size that is rounded: 1093 x 614 units
    # 1444 x 812 units at 1.33, which the fractional-scale protocol carries as 160/120: Qt 6.5
    # and later would draw 1925 x 1083 for the 1921 x 1080 output, and KWin resample it; the
    # picture goes on a surface of its own with every Qt.
    "1.33 '' yes 1921x1080"
)
for each in "${cases[@]}"; do
    eval "set -- $each"
    size=${4:-1920x1080}
    set_output_size "${size%x*}" "${size#*x}"
    start_kwin "$1" "$2"
    check_scale "KWin${2:+, XWayland scale $2}${4:+, $4 output}" "$1" "$3"
    if [ "$1" = 1.25 ] && [ "$2" = 1.25 ]; then
        platform_named_wins
    fi
    if [ "$1" = 1.5 ] && [ -z "$2" ]; then
        check_steps KWin "$1"
    fi
    end_kwin
done
echo "PASS: KWin: covered at every scale, label in the output's pixels, exact where a route is"
