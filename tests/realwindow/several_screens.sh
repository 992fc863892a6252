#!/usr/bin/env bash
# Two screens side by side: a 1920 x 1080 screen at the left and a 1280 x 1024 screen at its
# right, as two RandR monitors of an X.Org server with the dummy video driver (Xvfb cannot
# define a second monitor). The window fills exactly the screen under the pointer at start,
# counts positions from that screen's top-left corner, shows that screen's size, and leaves
# the other screen as it was, also where scaled units do not come out whole, follows its
# screen when that changes its mode, and moves to the screen left when its own is switched
# off, and stays on its own when a third screen is switched off. Needs root, as the X.Org
# server does; skips otherwise.
source "$(dirname "$0")/lib.sh"
PROBE=$2

[ "$(id -u)" = 0 ] || { echo "SKIP: the X.Org server needs root, and no user namespace could be made"; exit 77; }
XORG=/usr/lib/xorg/Xorg
[ -x "$XORG" ] || fail "no X.Org server: run scripts/install-deps.sh --tests"

cat >"$WORK/xorg.conf" <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 64000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4224 1080
    EndSubSection
EndSection
EOF
: >"$WORK/display"
"$XORG" -displayfd 5 -config "$WORK/xorg.conf" -logfile "$WORK/xorg.log" -noreset \
    -nolisten tcp -novtswitch -sharevts 5>"$WORK/display" >/dev/null 2>&1 &
PIDS+=($!)
if ! wait_until 10 test -s "$WORK/display"; then
    # Root of a user namespace may not be enough for the X.Org server on every machine.
    if [ "$(awk '{ print $2 }' /proc/self/uid_map)" != 0 ]; then
        echo "SKIP: the X.Org server did not start in a user namespace: $(tail -2 "$WORK/xorg.log")"
        exit 77
    fi
    fail "X.Org did not start: $(tail -5 "$WORK/xorg.log")"
fi
export DISPLAY=":$(head -n1 "$WORK/display")"
xrandr --addmode DUMMY1 1280x1024
xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --output DUMMY1 --mode 1280x1024 --pos 1920x0
[ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ] || fail "two monitors expected"

# picture_and_label_of X WIDTH HEIGHT WHAT: the test picture covers the screen at X with
# pure gratings, under a resolution label with that screen's size.
picture_and_label_of() {
    wait_for_gratings $(gratings_on "$1" 0 "$2" "$3") ||
        fail "$4: the picture's gratings are not black and white alone"
    "$X_PIXELS" save "$WORK/app.ppm"
    probe_shot resolution "Bildschirm Auflösung $2 Duded x $3 Duded" "$WORK/right.ppm"
    wait_until 5 shot_agrees $(($1 + $2 / 2 - 160)) 0 320 20 "$WORK/right.ppm" ||
        fail "$4: the resolution label does not read $2 x $3"
}

declare -A SCREEN=([left]="0 0 1920 1080" [right]="1920 0 1280 1024")
declare -A OTHER=([left]=right [right]=left)
declare -A INSIDE=([left]="1001 501" [right]="2921 501")

"$X_PIXELS" save "$WORK/empty.ppm"

for side in right left; do
    read -r x y width height <<<"${SCREEN[$side]}"
    read -r px py <<<"${INSIDE[$side]}"
    rm -rf "$CONFIG"
    xdotool mousemove "$((x + width / 2))" "$((y + height / 2))"
    start_app

    # The whole screen under the pointer turns white, its last row and column included, and
    # the other screen stays as it was.
    wait_for_region FFFFFF "$x" $((y + 100)) "$width" $((height - 100))
    wait_for_region FFFFFF $((x + 16)) $((y + 12)) 32 32 # the icon has left
    read -r ox oy ow oh <<<"${SCREEN[${OTHER[$side]}]}"
    shot
    same_pixels "$ox" "$oy" "$ow" "$oh" "$WORK/shot.ppm" "$WORK/empty.ppm" ||
        fail "$side: the other screen changed"

    # Positions count from this screen's top-left corner: device pixel (1001, 501) of the
    # screen is " Bildpunkt 1002 x 502 ".
    keep_region "$x" "$y" "$width" 22
    xdotool mousemove "$px" "$py"
    wait_for_new_region "$x" "$y" "$width" 22
    "$X_PIXELS" save "$WORK/app.ppm"
    probe_shot position " Bildpunkt 1002 x 502 " "$WORK/right.ppm"
    probe_shot position " Bildpunkt $((px + 1)) x $((py + 1)) " "$WORK/global.ppm"
    same_pixels "$x" "$y" "$width" 22 "$WORK/app.ppm" "$WORK/right.ppm" ||
        fail "$side: the position label does not read \" Bildpunkt 1002 x 502 \""
    [ "$side" = left ] || ! same_pixels "$x" "$y" "$width" 22 "$WORK/app.ppm" "$WORK/global.ppm" ||
        fail "$side: the label comparison cannot tell screen from desktop coordinates"

    # The test picture covers this screen alone, under a label with this screen's size.
    open_menu "$px" "$py"
    menu_choose "Testbild"
    picture_and_label_of "$x" "$width" "$height" "$side"
    same_pixels "$ox" "$oy" "$ow" "$oh" "$WORK/app.ppm" "$WORK/empty.ppm" ||
        fail "$side: the picture reached the other screen"

    stop_app
    echo "$side screen: filled alone, positions from its corner, $width x $height shown"
done
# At scale 1.5 the right screen is 853.33 x 682.67 scaled units, which Qt rounds to 853 x 683:
# the window must still end at the screen's last pixel row, not one row below it.
export QT_SCALE_FACTOR=1.5
rm -rf "$CONFIG"
xdotool mousemove 2500 500
start_app
wait_for_region FFFFFF 1920 100 1280 924
shot
same_pixels 0 0 1920 1080 "$WORK/shot.ppm" "$WORK/empty.ppm" ||
    fail "scale 1.5: the left screen changed"
[ "$(window_geometry)" = 1280x1024+1920+0 ] || fail "scale 1.5: the window is $(window_geometry)"
stop_app
echo "right screen at scale 1.5: the window is the screen's 1280 x 1024 pixels exactly"
unset QT_SCALE_FACTOR

# The left screen changes its mode while the test picture shows: the window follows it.
rm -rf "$CONFIG"
mkdir -p "$CONFIG/farbwacht"
printf '[Status]\nIndex=7\n' >"$INI"
xdotool mousemove 500 500
start_app
# The screen is black before the window comes: the gratings tell that the picture shows.
wait_until 5 window_is 1920x1080+0+0 || fail "before the mode change: the window is $(window_geometry)"
wait_for_gratings $(gratings_on 0 0 1920 1080) ||
    fail "before the mode change: the picture's gratings are not black and white alone"
xrandr --output DUMMY0 --mode 1280x1024
wait_until 5 window_is 1280x1024+0+0 || fail "mode change: the window is $(window_geometry)"
picture_and_label_of 0 1280 1024 "mode change"
stop_app
xrandr --output DUMMY0 --mode 1920x1080
echo "left screen changed to 1280 x 1024 while shown: the window and the picture followed"

# The screen the window covers is switched off (a monitor unplugged): the window moves to the
# screen that is left, covers it exactly, and its picture and label follow.
rm -rf "$CONFIG"
mkdir -p "$CONFIG/farbwacht"
printf '[Status]\nIndex=7\n' >"$INI"
xdotool mousemove 2500 500
start_app
wait_until 5 window_is 1280x1024+1920+0 || fail "before: the window is $(window_geometry)"
xrandr --output DUMMY1 --off
wait_until 5 window_is 1920x1080+0+0 || fail "monitor off: the window is $(window_geometry)"
picture_and_label_of 0 1920 1080 "monitor off"
stop_app
xrandr --output DUMMY1 --mode 1280x1024 --pos 1920x0
echo "right screen switched off while shown: the window moved to the left one and covers it"

# A third screen, which the window is not on, is switched off: the window stays on its own
# screen. It follows that screen's next mode, which the program sees after the removal.
xrandr --addmode DUMMY2 1024x768
xrandr --output DUMMY2 --mode 1024x768 --pos 3200x0
[ "$(xrandr --listmonitors | head -1)" = "Monitors: 3" ] || fail "three monitors expected"
xrandr --addmode DUMMY1 1024x768
xdotool mousemove 2500 500
start_app
wait_until 5 window_is 1280x1024+1920+0 || fail "before: the window is $(window_geometry)"
xrandr --output DUMMY2 --off
xrandr --output DUMMY1 --mode 1024x768
wait_until 5 window_is 1024x768+1920+0 ||
    fail "another screen off, then a mode change: the window is $(window_geometry)"
picture_and_label_of 1920 1024 768 "another screen off"
stop_app
echo "a screen the window is not on switched off: the window stayed on its own"
echo "PASS: several screens"
