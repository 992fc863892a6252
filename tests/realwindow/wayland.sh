#!/usr/bin/env bash
# On Wayland (weston's headless output, Qt's wayland platform): the window covers the output
# with the stored colour, and with the stored test picture. weston-screenshooter captures the
# output. The headless output has no input device, so the menu cannot be clicked here.
source "$(dirname "$0")/lib.sh"

export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$WORK/shots"
chmod 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=farbwacht-test
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 \
    --use-pixman --debug --idle-time=0 >"$WORK/weston.log" 2>&1 &
PIDS+=($!)
wait_until 5 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ||
    fail "weston did not start: $(tail -3 "$WORK/weston.log")"

wayland_shot() {
    rm -f "$WORK"/shots/*.png
    (cd "$WORK/shots" && weston-screenshooter >/dev/null 2>&1) || true
    local file
    file=$(ls "$WORK"/shots/*.png 2>/dev/null | head -1)
    [ -n "$file" ] && cp "$file" "$WORK/shot.png"
}

# wayland_region RRGGBB X Y W H: within ten seconds the output shows that colour alone there.
wayland_region() {
    local colour=$1
    shift
    for _ in $(seq 50); do
        wayland_shot && [ "$(region_colours "$@")" = "$colour" ] && return 0
        sleep 0.2
    done
    fail "Wayland: region $* shows $(region_colours "$@" 2>/dev/null | head -3 | tr '\n' ' ')"
}

start_on_wayland() { # INDEX
    mkdir -p "$CONFIG/farbwacht"
    printf '[Status]\nIndex=%s\n' "$1" >"$INI"
    XDG_CONFIG_HOME="$CONFIG" QT_QPA_PLATFORM=wayland "$APP" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
}

start_on_wayland 3
wayland_region FF0000 0 50 1024 718   # the whole output, desktop panel included
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

start_on_wayland 7
wayland_region C0C0C0 966 710 6 56    # the bottom-right corner square of the test picture
wayland_region 000000 30 300 14 30    # a grid cell
colours=$(region_colours 219 399 586 56 | tr '\n' ' ')
[ "$colours" = "000000 FFFFFF " ] || fail "Wayland: the gratings show $colours"
echo "PASS: Wayland output covered with the stored colour and the test picture"
