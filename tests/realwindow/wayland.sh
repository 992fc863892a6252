#!/usr/bin/env bash
# On Wayland (Qt's wayland platform under weston). First on weston's headless output, captured
# with weston-screenshooter: the window covers the output with the stored colour, and with the
# stored test picture. The headless output has no input device, so the menu is tried on a
# second weston that runs as a window on our Xvfb: xdotool's pointer and keys reach its
# clients as Wayland input, and the Xvfb screenshot shows its output.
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
    [ -n "$file" ] && convert "$file" "$WORK/output.ppm" # weston writes PNG only
}

wayland_shows() { # RRGGBB X Y W H: a new shot of the output shows that colour alone there
    wayland_shot && [ "$(region_colours "${@:2}")" = "$1" ]
}

# wayland_region RRGGBB X Y W H: within ten seconds the output shows that colour alone there.
wayland_region() {
    wait_until 10 wayland_shows "$@" && return 0
    shift
    fail "Wayland: region $* shows $(region_colours "$@" 2>/dev/null | head -3 | tr '\n' ' ')"
}

start_on_wayland() { # INDEX
    mkdir -p "$CONFIG/farbwacht"
    printf '[Status]\nIndex=%s\n' "$1" >"$INI"
    launch XDG_CONFIG_HOME="$CONFIG" QT_QPA_PLATFORM=wayland "$APP"
}

start_on_wayland 3
wayland_region FF0000 0 50 1024 718   # the whole output, desktop panel included
stop_app

start_on_wayland 7
wayland_region C0C0C0 966 710 6 56    # the bottom-right corner square of the test picture
wayland_region 000000 30 300 14 30    # a grid cell
colours=$(region_colours 219 399 586 56 | tr '\n' ' ')
[ "$colours" = "000000 FFFFFF " ] || fail "Wayland: the gratings show $colours"
stop_app
rm "$WORK/output.ppm" # a failure below keeps the X screen, not this shot
echo "headless output covered with the stored colour and the test picture"

# A portrait monitor at scale 2: the output's mode is given as the panel is built (2048 x
# 1536) and turned by 90 degrees; the program counts 1536 x 2048 pixels, which whole-number
# scaling draws exactly, and takes Wayland.
export WAYLAND_DISPLAY=farbwacht-portrait
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 \
    --scale=2 --transform=rotate-90 --use-pixman --idle-time=0 >"$WORK/weston-portrait.log" 2>&1 &
PIDS+=($!)
# The program gives a compositor a second to answer; this one is ready once its shell runs.
wait_until 10 grep -q "launching .*weston-desktop-shell" "$WORK/weston-portrait.log" ||
    fail "weston did not start: $(tail -3 "$WORK/weston-portrait.log")"
launch XDG_CONFIG_HOME="$CONFIG" QT_LOGGING_RULES="farbwacht.display.info=true" "$APP"
wait_until 10 grep -q "platform" "$WORK/app.log" || fail "the program did not say its platform"
grep -q "output .*: 1536x2048 pixels, scale 2, 768x1024 units" "$WORK/app.log" &&
    grep -q "platform wayland" "$WORK/app.log" ||
    fail "portrait output at scale 2: the output or the Wayland route is not in the log"
stop_app
echo "a portrait output at scale 2: its pixels counted as it stands, Wayland taken"

# whole_output RRGGBB: below the labels, to the last row and column, the output shows that
# colour alone. The pointer is parked above that, as weston draws it into its output.
whole_output() {
    wait_for_region "$1" 0 100 1024 668
}

# weston's X window takes the top-left 1024 x 768 of a larger X screen. weston moves its pointer
# by the differences between X pointer motions and takes the X pointer's place only when it
# enters the window, so every move leaves the window first; --sync waits until the X server
# has the pointer there.
point_at() { # X Y
    xdotool mousemove --sync 1200 1000
    xdotool mousemove --sync "$1" "$2"
}

start_xvfb 1280x1024
export WAYLAND_DISPLAY=farbwacht-x11
weston --backend=x11-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 \
    --use-pixman --idle-time=0 --no-config >"$WORK/weston-x11.log" 2>&1 &
weston_x11=$!
PIDS+=("$weston_x11")
wait_until 5 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ||
    fail "weston on X did not start: $(tail -3 "$WORK/weston-x11.log")"
point_at 1000 50
start_on_wayland 3
whole_output FF0000
# The program's menus are weston's to show; weston, an X window, takes no grab of its own.
export MENU_IN_COMPOSITOR=1

# The menu opens at the pointer; a click beside it closes it and opens no new one.
open_on_wayland() { # the menu at (500, 300)
    point_at 500 300
    open_menu 500 300
}
open_on_wayland
# The menu's top-left corner is the pointer: weston draws its cursor over that corner, so the
# menu's top edge is found further right and its left edge further down.
drawn_from() { # X Y W H: where the drawn part of a one-pixel line on red starts
    local box
    box=$(drawn_box "$@" FF0000)
    box=${box#*+}
    echo $((${box%+*} + ${box#*+}))
}
# The first change seen may be the menu's first rows only, or weston's cursor over it: each
# edge is waited for.
menu_edge_at() { # X Y W H
    [ "$(drawn_from "$@")" = 20 ]
}
wait_until 10 menu_edge_at 600 280 1 40 || fail "Wayland: the menu's top is not at the pointer"
wait_until 10 menu_edge_at 480 450 40 1 || fail "Wayland: the menu's left is not at the pointer"
point_at 200 600
xdotool click 1
# weston reports the pointer's entry at (1000, 50) as no motion: one more move inside shows it.
move_inside() { point_at 1000 50 && xdotool mousemove 990 60; }
events_handled move_inside
whole_output FF0000
ini_has "Index=3"

open_on_wayland
menu_choose "Grundfarbe Blau"
point_at 1000 50
whole_output 0000FF
ini_has "Index=4"

open_on_wayland
menu_choose "Testbild"
point_at 1000 50
wait_for_region C0C0C0 966 710 6 56
wait_for_region 000000 30 300 14 30
ini_has "Index=7"

open_on_wayland
menu_choose "Ende"
wait_for_exit


# Without Qt's Wayland platform (qt6-wayland is only recommended) the program, which picks
# Wayland here by itself, goes on to X11 instead of ending: its window covers the X screen.
# A copy of the program whose qt.conf points Qt at a plugin folder with the X11 platform alone.
mkdir -p "$WORK/bare/plugins/platforms"
cp "$(qtpaths6 --query QT_INSTALL_PLUGINS)/platforms/libqxcb.so" "$WORK/bare/plugins/platforms/"
cp "$APP" "$WORK/bare/farbwacht"
printf '[Paths]\nPlugins=%s\n' "$WORK/bare/plugins" >"$WORK/bare/qt.conf"
printf '[Status]\nIndex=4\n' >"$INI"
launch XDG_CONFIG_HOME="$CONFIG" QT_LOGGING_RULES="farbwacht.display.info=true" \
    "$WORK/bare/farbwacht"
wait_for_region 0000FF 0 100 1280 924
grep -q "platform wayland" "$WORK/app.log" || fail "the program did not pick Wayland"
stop_app
echo "without Qt's Wayland platform the program runs on X11"

# The compositor goes while a choice waits for a disk whose syncs take 2 s: Qt's Wayland
# client ends the process at once, and the choice is on the disk before it has ended.
printf '[Status]\nIndex=4\n' >"$INI"
point_at 1000 50
launch XDG_CONFIG_HOME="$CONFIG" QT_QPA_PLATFORM=wayland SLOW_SYNC_MS=2000 \
    LD_PRELOAD="$(dirname "$APP")/libslow_disk.so" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$APP"
whole_output 0000FF
open_on_wayland
menu_choose "Grundfarbe Rot"
point_at 1000 50
whole_output FF0000
kill -KILL "$weston_x11"
wait_for_exit 30
ini_has "Index=3"
[ -z "$(find "$CONFIG/farbwacht" -name '*.new')" ] || fail "a new file is left over"
echo "the compositor killed: the choice is on the disk"
echo "PASS: Wayland: output covered, menu at the pointer, a click beside it closes it, choices work"
