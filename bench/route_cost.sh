#!/usr/bin/env bash
# What the test picture's own Wayland surface costs, against X11, at a desktop scale of 1.25
# on 1080p, 4K and 8K monitors: the program's peak memory with the picture shown, the time
# from the start to the exact picture, and the switch from a colour to the picture. Wayland is
# headless Mutter (the picture on its own surface there); X11 is Xvfb with QT_SCALE_FACTOR
# (the window placed on the screen's own pixels, the picture drawn by the window). Both run
# the program's own start through tests/helpers/picture_steps.
#   bash bench/route_cost.sh [ROUNDS]    (starts and switches per size and route; 5 unless given)
# Prints one Markdown table row per size and route, each figure the median of its rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
bash scripts/install-deps.sh --tests >/dev/null
build=build/route
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFARBWACHT_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

set -- "$PWD/$build/farbwacht" "$PWD/$build/tests/label_probe" "$PWD/$build/tests/picture_steps"
source tests/realwindow/lib.sh
PROBE=$2
STEPS=$3
source tests/realwindow/compositor_lib.sh
source tests/realwindow/mutter_lib.sh

# peak_mib PID: the process's peak resident memory so far, in MiB.
peak_mib() {
    awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}

# ms_since STARTED: the milliseconds since then (an EPOCHREALTIME).
ms_since() {
    awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}

# switch_ms: the median time from the step "picture" (from a colour) to picture_steps' word
# that its frame is handed over, of $rounds switches.
switch_ms() {
    local times=() round sent
    for round in $(seq "$rounds"); do
        step colour 3
        sent=$EPOCHREALTIME
        step picture
        times+=("$(ms_since "$sent")")
    done
    printf '%s\n' "${times[@]}" | median
}

# first_commit_ms STARTED: from the start (EPOCHREALTIME) to the first buffer the picture's own
# surface commits, by the protocol trace's clock (surface_trace.py): the real-time clock's
# microseconds, kept in 32 bits, printed as milliseconds.
first_commit_ms() {
    local shown
    shown=$("$PY" "$HERE/surface_trace.py" --first-shown "$WORK/app.log") || fail "$shown"
    awk -v at="$shown" -v started="$1" 'BEGIN {
        wrap = 2^32 / 1000; since = at - (started * 1e6 % 2^32) / 1000
        printf "%.0f", since < 0 ? since + wrap : since }'
}

corner_silver() { # the test picture's silver corner square is on the X screen
    [ "$(screen_colours $((1000 * OUTPUT_W / 1024)) $((712 * OUTPUT_H / 768)) 20 10)" = C0C0C0 ]
}

# median: the middle of the numbers on standard input.
median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# measure ROUTE: $rounds starts of the program with the picture stored, each timed to its
# exact picture (X11: on the screen; Wayland: the first buffer of the picture's own surface
# handed to the compositor) with its peak memory; then $rounds switches in the last one.
measure() {
    local route=$1 round started starts=() peaks=() switch
    for round in $(seq "$rounds"); do
        started=$EPOCHREALTIME
        if [ "$route" = X11 ]; then
            QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.25 start_steps 7
            wait_until 60 corner_silver || fail "X11 $OUTPUT_W: no picture"
            starts+=("$(ms_since "$started")")
        else
            WAYLAND_DEBUG=client start_steps 7
            wait_until 60 exact_picture || fail "Wayland $OUTPUT_W: the picture is not exact"
            starts+=("$(first_commit_ms "$started")")
        fi
        peaks+=("$(peak_mib "$STEPPER")")
        [ "$round" = "$rounds" ] && switch=$(switch_ms)
        end_steps "$route ${OUTPUT_W}x$OUTPUT_H"
    done
    echo "| ${OUTPUT_W}x$OUTPUT_H | $route | $(printf '%s\n' "${peaks[@]}" | median)" \
        "| $(printf '%s\n' "${starts[@]}" | median) | $switch |"
}

echo "| monitor at 1.25 | route | peak memory (MiB) | start to exact picture (ms)" \
    "| colour to picture (ms) |"
echo "|---|---|---|---|---|"
for size in 1920x1080 3840x2160 7680x4320; do
    set_output_size "${size%x*}" "${size#*x}"
    # X11: the window is placed on the screen's pixels and draws the picture exactly itself.
    new_session
    start_xvfb "$size"
    measure X11
    end_session
    # Wayland: Mutter at 1.25, where Qt 6.4 draws at 2 and the picture has its own surface.
    start_mutter 1.25
    measure "Wayland, own surface"
    end_session
done
