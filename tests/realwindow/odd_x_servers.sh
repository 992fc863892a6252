#!/usr/bin/env bash
# X servers and surroundings off the common path: a server without the RandR extension, a
# second X screen (":N.1"), and scale factors that are no display scale. The window covers its
# screen exactly in each, and the program neither ends nor hangs.
#   odd_x_servers.sh FARBWACHT LABEL_PROBE
source "$(dirname "$0")/lib.sh"
PROBE=$2

# stop_all_and_forget: everything ends, and the next start finds no settings.
stop_all_and_forget() {
    stop_all
    rm -rf "$CONFIG"
}

# No RandR: at scale 1.5 the program cannot ask for the screen's pixels and takes Qt's sizes.
start_xvfb 1920x1080 -extension RANDR
QT_SCALE_FACTOR=1.5 start_app
wait_for_region FFFFFF 0 100 1920 980
wait_until 5 window_is 1920x1080+0+0 || fail "no RandR: the window is $(window_geometry)"
kill -0 "$APP_PID" || fail "no RandR: the program ended"
stop_all_and_forget
# 1024 / 1.5 is no whole number: Qt's rounded screen would make the window a row too tall.
start_xvfb 1280x1024 -extension RANDR
QT_SCALE_FACTOR=1.5 start_app
wait_for_region FFFFFF 0 100 1280 924
wait_until 5 window_is 1280x1024+0+0 || fail "no RandR, 1280x1024: the window is $(window_geometry)"
stop_all_and_forget
echo "no RandR at scale 1.5: the window covers the screen exactly"

# A second X screen, smaller than the first: the window and its label are that screen's.
start_xvfb 1280x1024 -screen 1 800x600x24
export DISPLAY="$DISPLAY.1"
# The label as it must read, drawn on screen 1 before the program starts.
xdotool mousemove --screen 1 400 300
QT_SCALE_FACTOR=1.5 probe_shot resolution "Bildschirm Auflösung 800 Duded x 600 Duded" \
    "$WORK/right.ppm"
mkdir -p "$CONFIG/farbwacht"
printf '[Status]\nIndex=7\n' >"$INI"
QT_SCALE_FACTOR=1.5 start_app
wait_until 5 window_is 800x600+0+0 || fail "screen 1: the window is $(window_geometry)"
wait_for_gratings $(gratings_on 0 0 800 600) ||
    fail "screen 1: the picture's gratings are not black and white alone"
# The label's upper rows: its lower ones show the picture's grid through them at this size.
wait_until 5 shot_agrees $((400 - 240)) 0 480 14 "$WORK/right.ppm" ||
    fail "screen 1: the resolution label does not read 800 x 600"
stop_all_and_forget
echo "second X screen at scale 1.5: the window and its label are the 800 x 600 screen's"

# Factors that are no display scale are refused with a message; the program runs unscaled.
start_xvfb 1024x768
for factor in nan 0 -1.5 1e30 abc; do
    QT_SCALE_FACTOR=$factor start_app
    wait_for_region FFFFFF 0 50 1024 718
    wait_until 5 window_is 1024x768+0+0 || fail "factor $factor: the window is $(window_geometry)"
    # Said once, with one prefix: the display log's.
    [ "$(grep -c "QT_SCALE_FACTOR" "$WORK/app.log")" = 1 ] &&
        grep -qxF "farbwacht.display: QT_SCALE_FACTOR=$factor is no display scale from 0.1 to 10; it is ignored." "$WORK/app.log" ||
        fail "factor $factor: not said once as it should be: $(cat "$WORK/app.log")"
    open_menu 500 400
    menu_choose "Grundfarbe Rot"
    wait_for_region FF0000 0 50 1024 718
    stop_app
    rm -rf "$CONFIG"
done
echo "factors nan, 0, -1.5, 1e30 and abc: refused, the window unscaled and answering"
echo "PASS: odd X servers"
