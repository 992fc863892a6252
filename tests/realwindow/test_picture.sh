#!/usr/bin/env bash
# The test picture in a real window on a 1280 x 1024 screen: stretched over the whole screen,
# restored at the next start; and the position label following the pointer.
source "$(dirname "$0")/lib.sh"
PROBE=$2

start_xvfb 1280x1024
start_app
wait_for_region FFFFFF 0 50 1280 974

# With a white window the position label is white too; only its text shows. Its text grows
# with the coordinates of the pointer.
xdotool mousemove 5 500
wait_for_region FFFFFF 400 0 880 20
narrow=$(text_right_edge 98 0 600 20 FFFFFF)
wide=$narrow
xdotool mousemove 1000 900
label_widened() {
    wide=$(text_right_edge 98 0 600 20 FFFFFF)
    [ "$wide" -gt "$narrow" ]
}
wait_until 5 label_widened || fail "the position label did not follow the pointer ($narrow, $wide)"

# "Testbild" is the fourth entry from the bottom.
open_menu 640 600
menu_keys Up Up Up Up Return

check_picture() {
    # Corner squares beside their arrows, and grid cells, at their stretched places
    # (x 1.25, y 1.333).
    wait_for_region C0C0C0 66 946 8 76      # bottom-left corner square
    wait_for_region C0C0C0 1207 946 6 76    # bottom-right
    wait_for_region C0C0C0 1207 2 6 74      # top-right
    wait_for_region 000000 30 400 40 40     # a grid cell at the left
    wait_for_region 000000 1210 400 40 40   # and at the right
    # The gratings stay pure black and white when stretched.
    colours=$(screen_colours $(gratings_on 0 0 1280 1024) | tr '\n' ' ')
    [ "$colours" = "000000 FFFFFF " ] || fail "the gratings show $colours"
    # The resolution label is centred at the top, black with its gray text.
    [ "$(screen_colours 481 0 318 20 | grep -c .)" -gt 1 ] || fail "no resolution label"
    [ "$(screen_colours 481 0 318 20 | head -1)" = 000000 ] || fail "the resolution label is not black"
}
check_picture
ini_has "Index=7"

open_menu 30 400
menu_keys Up Up Return
wait_for_exit

start_app
check_picture
echo "PASS: real window test picture"
