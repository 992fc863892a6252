#!/usr/bin/env bash
# The test picture in a real window on a 1280 x 1024 screen: stretched over the whole screen,
# restored at the next start; and the position label following the pointer, over the picture
# and both labels, after every dialog and every colour.
source "$(dirname "$0")/lib.sh"
PROBE=$2

start_xvfb 1280x1024
# An automatic change set by hand to one tick: started below, it paints one colour and ends.
mkdir -p "$CONFIG/farbwacht"
printf '[Setup]\nMSTime=15\nCombo_Brek=0\n' >"$CONFIG/farbwacht/Duded.ini"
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

open_menu 640 600
menu_choose "Testbild"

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

# The position label follows the pointer over the picture and over both labels, and goes on
# doing so after every dialog and after every colour and back. The pointer goes to each of
# four places in turn, so the label's text changes with every move.
places=("700 600" "1100 900" "130 10" "640 10") # picture, picture, position label, resolution label
follows=0
label_follows() { # AFTER-WHAT
    local place
    for place in "${places[@]}"; do
        keep_region 98 0 300 20
        xdotool mousemove $place
        wait_until 5 region_changed 98 0 300 20 ||
            fail "after $1 the position label did not follow the pointer to $place"
    done
    follows=$((follows + 1))
}
picture_again() { # the test picture chosen again from the menu
    open_menu 640 600
    menu_choose "Testbild"
    wait_for_region C0C0C0 66 946 8 76
}
change_dialog() { # opens "Auto wechsel" and prints the dialog's place as X Y
    local dialog X Y WIDTH HEIGHT SCREEN WINDOW
    open_menu 640 600 >&2
    menu_choose "Auto wechsel" >&2
    dialog=$(wait_for_window "^Automatisches Umschalten$")
    wait_for_focus "$dialog" >&2
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    echo "$X $Y"
}
dialog_closed() {
    wait_until 10 window_gone "^Automatisches Umschalten$" || fail "the change dialog stayed"
}
label_follows "the picture was chosen"

read -r x y <<<"$(change_dialog)"
xdotool mousemove --sync $((x + 173)) $((y + 153)) click 1 # Abbruch (132, 140, 83 x 27)
dialog_closed
label_follows "Abbruch in the change dialog"

change_dialog >/dev/null
xdotool key Tab Tab space # from the pause list to Abbruch
dialog_closed
label_follows "Abbruch by the keyboard"

read -r x y <<<"$(change_dialog)"
xdotool mousemove --sync $((x + 259)) $((y + 153)) click 1 # Start (218, 140, 83 x 27)
dialog_closed
wait_for_change C0C0C0 66 946 8 76 # the change's one tick, its last
picture_again
label_follows "Start in the change dialog"

for cancel in Escape Return; do # the colour chooser cancelled, then taken
    open_menu 640 600
    menu_choose "andere Farbe"
    wait_for_focus "$(wait_for_window "Farbauswahl|Select Colo")"
    xdotool key "$cancel"
    wait_until 10 window_gone "Farbauswahl|Select Colo" || fail "the colour chooser stayed"
    [ "$cancel" = Escape ] || picture_again
    label_follows "the colour chooser closed with $cancel"
done

open_menu 640 600
menu_choose "Copyright"
wait_for_focus "$(wait_for_window "^Copyright$")"
xdotool key Return
wait_until 10 window_gone "^Copyright$" || fail "the About box stayed"
label_follows "the About box"

while read -r _ _ colour; do
    open_menu 640 600
    menu_choose "$colour"
    wait_for_change C0C0C0 66 946 8 76
    picture_again
    label_follows "\"$colour\" and the picture again"
done < <("$TABLES" colours)
echo "the position label followed the pointer after $follows steps"

open_menu 30 400
menu_choose "Ende"
wait_for_exit

start_app
check_picture
echo "PASS: real window test picture"
