# Helpers for headless Mutter (GNOME's compositor): a session with Mutter, PipeWire and
# WirePlumber, shots of a monitor through Mutter's screen cast, and its scale changed through
# Mutter's display configuration. Needs lib.sh and compositor_lib.sh first.
SHOT_MONITOR=Meta-0 # the monitor output_shot takes
output_shot() {
    rm -f "$WORK/output.ppm"
    "$PY" "$HERE/mutter_shot.py" "$WORK/output.ppm" "$SHOT_MONITOR" "$OUTPUT_W" >/dev/null 2>&1 &&
        test -s "$WORK/output.ppm"
}

# scale_taken APPLIED WANTED: the scale Mutter says it applied is the one asked for (Mutter
# gives its own nearest one for a scale the mode does not offer).
scale_taken() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b < 0.0001 && b - a < 0.0001) }' ||
        fail "Mutter took $1, not $2"
}

# change_scale SCALE: the first monitor goes to that scale while the program runs; APPLIED is
# the scale Mutter answers with.
change_scale() {
    APPLIED=$("$PY" "$HERE/mutter_monitors.py" "Meta-0=$1") || fail "Mutter did not take scale $1"
    scale_taken "$APPLIED" "$1"
    OUTPUT_SCALE=$APPLIED
}

# start_mutter SCALE [MONITORS]: with that many monitors of the output's size (one unless
# given), the first at SCALE; the others are off until mutter_monitors.py lays them out.
start_mutter() {
    local monitors=() each
    for each in $(seq "${2:-1}"); do monitors+=(--virtual-monitor "${OUTPUT_W}x${OUTPUT_H}"); done
    new_session
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
    printf "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n" \
        >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    export GSETTINGS_BACKEND=keyfile
    pipewire >"$SESSION/pipewire.log" 2>&1 &
    PIDS+=($!)
    wait_until 30 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start"
    wireplumber >"$SESSION/wireplumber.log" 2>&1 &
    PIDS+=($!)
    export WAYLAND_DISPLAY=farbwacht-mutter
    mutter --wayland --headless --no-x11 "${monitors[@]}" \
        --wayland-display "$WAYLAND_DISPLAY" >"$SESSION/mutter.log" 2>&1 &
    PIDS+=($!)
    wait_until 60 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ||
        fail "Mutter did not start: $(tail -3 "$SESSION/mutter.log")"
    OUTPUT_SCALE=$1
    if [ "$1" != 1 ]; then
        SCALE=$1
        local applied
        wait_until 30 eval 'applied=$("$PY" "$HERE/mutter_monitors.py" "Meta-0=$SCALE" 2>/dev/null)' ||
            fail "Mutter did not take scale $1"
        scale_taken "$applied" "$1"
    fi
    wait_until 60 output_shot || fail "no frame of Mutter's monitor"
}

