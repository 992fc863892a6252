#!/usr/bin/env bash
# The main path in a real window: white at first start, a colour picked from the context menu
# paints every pixel and is stored, "Ende" quits, and the next start comes back with it.
source "$(dirname "$0")/lib.sh"

start_xvfb 1024x768
# The icon shows for a second after the start and after each change: the checks below look
# for it every 50 ms from before it comes.
start_app

# colour_with_icon RRGGBB: the screen below the overlays has that colour, and the program icon
# is over it in the top-left corner.
colour_with_icon() {
    region_is "$1" 0 50 1024 718 && [ "$(pixel 30 25)" != "$1" ]
}

# Everything below the overlays, and beside them, is white, with the icon in the corner.
wait_until 5 colour_with_icon FFFFFF || fail "the program icon is not shown at start"
wait_for_region FFFFFF 0 50 1024 718
wait_for_region FFFFFF 400 0 624 50
ini_has "Index=0"

# Full screen, and left out of task bars.
states=$(for window in $(xdotool search --class farbwacht); do xprop -id "$window" _NET_WM_STATE; done)
grep -q "_NET_WM_STATE_FULLSCREEN.*_NET_WM_STATE_SKIP_TASKBAR\|_NET_WM_STATE_SKIP_TASKBAR.*_NET_WM_STATE_FULLSCREEN" <<<"$states" ||
    fail "no full-screen window that skips the task bar: $states"

# A click opens the menu at the pointer.
open_menu 500 400
menu_choose "Grundfarbe Rot"
wait_until 5 colour_with_icon FF0000 || fail "the icon is not over the new colour"
wait_for_region FF0000 0 50 1024 718
wait_for_region FF0000 400 0 624 50
ini_has "Index=3"

# A click outside the open menu closes it without opening a new one or choosing anything.
open_menu 500 400 3
xdotool mousemove 100 600 click 1
events_handled xdotool mousemove 120 620
wait_for_region FF0000 60 50 964 718
ini_has "Index=3"

open_menu 500 300
menu_choose "Ende"
wait_for_exit

# The program takes no command line, Qt's own options neither: this start is on the X screen.
launch XDG_CONFIG_HOME="$CONFIG" QT_QPA_PLATFORM=xcb "$APP" -platform offscreen
wait_for_region FF0000 0 50 1024 718
wait_for_region FF0000 16 12 32 32 # the icon leaves after its second
echo "PASS: real window core"
