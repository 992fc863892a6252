#!/usr/bin/env bash
# Display scaling at 1.25, 1.5 and 2, set through Qt or through the desktop's Xft.dpi: every
# device pixel shows the colour, the position label counts the device pixel under the
# pointer, the resolution label shows the screen's device pixels, and the stretched test
# picture keeps its one-pixel gratings pure. The labels are compared pixel by pixel with the
# same label drawn by label_probe.
source "$(dirname "$0")/lib.sh"
PROBE=$2

# SCALE:SIZE:HOW, HOW being Qt's own scale factor or the desktop's Xft.dpi (96 per 1.0).
# At 1.5 on 1280 x 1024 the height in scaled units, 682.67, is rounded to 683, and 683 x 1.5
# would make 1025 rows.
for case in 1.25:1920x1080:qt 1.5:1920x1080:qt 2:3840x2160:qt 1.5:1280x1024:qt \
    1.5:1920x1080:xft 2:3840x2160:xft; do
    IFS=: read -r scale size how <<<"$case"
    width=${size%x*}
    height=${size#*x}
    start_xvfb "$size"
    if [ "$how" = qt ]; then
        export QT_SCALE_FACTOR=$scale
    else
        unset QT_SCALE_FACTOR
        echo "Xft.dpi: $(awk -v s="$scale" 'BEGIN { print 96 * s }')" | xrdb -merge
    fi
    rm -rf "$CONFIG"
    start_app

    # Every device pixel below the labels is white, the last row and column included.
    wait_for_region FFFFFF 0 100 "$width" $((height - 100))
    scaled() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s }'; }
    wait_for_region FFFFFF "$(scaled 16)" "$(scaled 12)" "$(scaled 32)" "$(scaled 32)" # no icon

    # The pointer on device pixel (1001, 501) is " Bildpunkt 1002 x 502 ".
    band=$(scaled 22)
    keep_region 0 0 "$width" "$band"
    xdotool mousemove 1001 501
    wait_for_new_region 0 0 "$width" "$band"
    "$X_PIXELS" save "$WORK/app.ppm"
    # The scale took effect: the label's text starts just right of its left edge (98 units),
    # after the leading blank.
    box=$("$X_PIXELS" -f "$WORK/app.ppm" box 0 0 "$width" "$band" FFFFFF)
    probe_shot position " Bildpunkt 1002 x 502 " "$WORK/right.ppm"
    probe_shot position " Bildpunkt 1001 x 501 " "$WORK/wrong.ppm"
    same_pixels 0 0 "$width" "$band" "$WORK/app.ppm" "$WORK/right.ppm" ||
        fail "scale $scale: the position label does not read \" Bildpunkt 1002 x 502 \""
    ! same_pixels 0 0 "$width" "$band" "$WORK/app.ppm" "$WORK/wrong.ppm" ||
        fail "scale $scale: the label comparison cannot tell 1002 from 1001"
    box=${box#*+}
    text_left=${box%+*}
    label_left=$(awk -v s="$scale" 'BEGIN { printf "%d", 98 * s }')
    text_limit=$(awk -v s="$scale" 'BEGIN { printf "%d", (98 + 10) * s }')
    [ "$text_left" -ge "$label_left" ] && [ "$text_left" -lt "$text_limit" ] ||
        fail "scale $scale: the label's text starts at $text_left, not just right of $label_left"

    # The test picture: the resolution label in device pixels, the gratings pure.
    open_menu $((width * 3 / 4)) $((height / 2))
    menu_choose "Testbild"
    wait_for_gratings $(gratings_on 0 0 "$width" "$height") ||
        fail "scale $scale: the gratings are not black and white alone"
    probe_shot resolution "Bildschirm Auflösung $width Duded x $height Duded" "$WORK/right.ppm"
    left=$(awk -v w="$width" -v s="$scale" 'BEGIN { printf "%d", (w / s / 2 - 160) * s }')
    wait_until 5 shot_agrees "$left" 0 "$(scaled 320)" "$(scaled 20)" "$WORK/right.ppm" ||
        fail "scale $scale: the resolution label does not read $width x $height"

    stop_all
    echo "scale $scale ($how) on $size: colour, position label, resolution label and picture right"
done
echo "PASS: display scaling"
