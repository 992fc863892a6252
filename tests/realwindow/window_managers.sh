#!/usr/bin/env bash
# Under openbox and under xfwm4, each with a panel that reserves the bottom of the screen:
# the window covers the whole screen, panel included, without title bar or frame and out of
# the task bar; the menu, the colour chooser, the About box and the change dialog open above
# it and return to it; minimising a dialog brings it and the test window back at once, and
# the change dialog has no task-bar entry; minimised on its own, the test window is in the
# task bar until it is back; a click that closes the menu opens no new one.
source "$(dirname "$0")/lib.sh"
DOCK_PANEL=$2

width=1024
height=768

skips_taskbar() { # WINDOW: the window asks to be left out of task bars
    grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)"
}

window_state() { # WINDOW STATE: the window's ICCCM state is Normal or Iconic
    grep -q "window state: $2" <<<"$(xprop -id "$1" WM_STATE 2>/dev/null)"
}

# minimised_comes_back TITLE: the window manager minimises that dialog; the test window and
# the dialog are back at once (neither is in a task bar to come back from).
minimised_comes_back() {
    local dialog
    dialog=$(wait_for_window "$1")
    xdotool windowminimize "$dialog"
    wait_until 5 window_state "$main" Normal || fail "$wm: the test window went with \"$1\""
    wait_until 5 window_state "$dialog" Normal || fail "$wm: \"$1\" stayed minimised"
    visible "$1"
    wait_for_focus "$dialog"
}

# visible TITLE: a window with that title is mapped and drawn over the test window.
visible() {
    local id
    id=$(wait_for_window "$1")
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$(screen_colours "$((X + WIDTH / 2 - 10))" "$((Y + HEIGHT / 2 - 10))" 20 20)" != FF0000 ] ||
        fail "$wm: \"$1\" is not above the test window"
}

wm_running() {
    grep -q "window id" <<<"$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)"
}

whole_screen() { # COLOUR: every pixel below the labels, the panel's strip included
    wait_for_region "$1" 0 50 "$width" $((height - 50))
}

for wm in openbox xfwm4; do
    start_xvfb "${width}x${height}"
    case $wm in
        openbox) openbox --sm-disable >/dev/null 2>&1 & ;;
        xfwm4) dbus-run-session -- xfwm4 --compositor=off --sm-client-disable >/dev/null 2>&1 & ;;
    esac
    PIDS+=($!)
    wait_until 5 wm_running || true

    # A panel along the bottom, reserving its strip of the screen.
    "$DOCK_PANEL" 30 &
    PIDS+=($!)
    wait_until 5 window_shown farbwacht-panel || true

    rm -rf "$CONFIG"
    start_app
    whole_screen FFFFFF
    main=
    for window in $(xdotool search --class farbwacht); do
        grep -q _NET_WM_STATE_FULLSCREEN <<<"$(xprop -id "$window" _NET_WM_STATE 2>/dev/null)" &&
            main=$window
    done
    [ -n "$main" ] || fail "$wm: no full-screen window"
    skips_taskbar "$main" ||
        fail "$wm: the window is in the task bar"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    [ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$width,$height" ] ||
        fail "$wm: the window lies at $X,$Y, $WIDTH x $HEIGHT: a frame or the panel is in the way"

    open_menu 500 300
    menu_choose "Grundfarbe Rot"
    whole_screen FF0000

    open_menu 500 300
    menu_choose "andere Farbe"
    visible "Farbauswahl|Select Colo"
    minimised_comes_back "Farbauswahl|Select Colo"
    xdotool key Escape
    whole_screen FF0000

    open_menu 500 300
    menu_choose "Copyright"
    visible "^Copyright$"
    minimised_comes_back "^Copyright$"
    xdotool key Return
    whole_screen FF0000

    open_menu 500 300
    menu_choose "Auto wechsel"
    visible "Automatisches Umschalten"
    dialog=$(wait_for_window "Automatisches Umschalten")
    skips_taskbar "$dialog" ||
        fail "$wm: the change dialog is in the task bar: $(xprop -id "$dialog" _NET_WM_STATE)"
    minimised_comes_back "Automatisches Umschalten"
    xdotool key alt+F4 # the window manager closes it, as its close box does
    wait_until 10 window_gone "^Automatisches Umschalten$" || fail "$wm: the change dialog stayed"
    whole_screen FF0000
    # The position label goes on following the pointer over itself.
    for place in "130 10" "170 10" "130 10"; do
        keep_region 98 0 300 20
        xdotool mousemove $place
        wait_until 5 region_changed 98 0 300 20 ||
            fail "$wm: after the close box the position label did not follow the pointer to $place"
    done

    # Minimised on its own, the test window shows in the task bar until it is back, and then
    # covers the screen out of the task bar again.
    xdotool windowminimize "$main"
    wait_until 5 window_state "$main" Iconic || fail "$wm: the test window was not minimised"
    wait_until 5 eval '! skips_taskbar "$main"' ||
        fail "$wm: the minimised test window is not in the task bar"
    xdotool windowactivate "$main"
    wait_until 5 window_state "$main" Normal || fail "$wm: the test window did not come back"
    wait_until 5 skips_taskbar "$main" ||
        fail "$wm: the test window stayed in the task bar"
    whole_screen FF0000

    # A click beside the open menu closes it and opens no new one.
    open_menu 500 300 3
    xdotool mousemove 100 600 click 1
    events_handled xdotool mousemove 120 620
    whole_screen FF0000
    ini_has "Index=3"

    stop_all
    echo "$wm: full screen over the panel, no frame, not in the task bar, dialogs above"
done
echo "PASS: window managers"
