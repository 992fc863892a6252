#!/usr/bin/env bash
# On headless Mutter (GNOME's compositor) with a 1920 x 1080 monitor at scales 1, 1.25, 1.5
# and 2, the fractional ones through Mutter's experimental scale-monitor-framebuffer, and at
# GNOME's own scales for 1440p and 4K monitors. The program picks its platform by itself; the
# stored colour and the test picture cover the monitor, the resolution label reads the
# monitor's pixels, and the picture is the monitor's own pixels at every scale. Mutter 43
# (Debian 12) offers no fractional-scale protocol, and its XWayland has scaled units: at
# fractional scales the picture goes on a surface of its own. Mutter 48 (Debian 13) offers
# the protocol; at the scales where Qt's own buffer would miss the monitor's pixels (2.30769;
# 1.49533, 2.25352 and 3.01887 for 2560 x 1440; 1.75182 for 3840 x 2160) the picture goes on
# its own surface. It shows exact from the start, and stays so while the monitor turns, the
# scale changes (also while Mutter answers the window's frames late, or keeps its buffers),
# the compositor answers late, and the window goes to a second monitor at another scale;
# without wp_viewporter (hidden or taken away by a relay) or a buffer of the monitor's size
# the window paints it and says so.
#   mutter.sh FARBWACHT LABEL_PROBE PICTURE_STEPS
source "$(dirname "$0")/lib.sh"
PROBE=$2
STEPS=$3
source "$(dirname "$0")/compositor_lib.sh"
skip_unless mutter pipewire wireplumber gst-launch-1.0 dbus-daemon

source "$(dirname "$0")/mutter_lib.sh"

# scale, whether the picture must be exact ("measure": only counted), the monitor's size
# (1920 x 1080 unless given). GNOME's own scales for a 1440p and a 4K monitor, at which Qt's
# buffer would miss the monitor's pixels (2560 x 1440 at 1.49533, GNOME's "150 %"), are in.
# 1.73913 for 1920 x 1080 and 3.47826 for 3840 x 2160 give 1104 x 621 units, which times the
# scale as Mutter holds it, a float, are 1919.9999 pixels wide, and Mutter leaves the last
# column of any window black.
cases=("1 yes" "1.25 yes" "1.5 yes" "2 yes" "1.73913 measure"
    "1.49533 yes 2560x1440" "1.75824 yes 2560x1440" "2.25352 yes 2560x1440"
    "2.75862 yes 2560x1440" "3.01887 yes 2560x1440"
    "1.25 yes 3840x2160" "1.5 yes 3840x2160" "1.75182 yes 3840x2160"
    "3.47826 measure 3840x2160")
# SURFACE_SCALE: a scale at which the picture goes on a surface of its own with every Qt, for
# the cases that take that surface through its changes. Mutter 43 offers no fractional-scale
# protocol: 1.25. Mutter 44 and later offer it, and Qt 6.5 and later draw 1.25 exactly; at
# GNOME's 2.30769 Qt's buffer would be 1921 x 1080.
SURFACE_SCALE=1.25
SURFACE_CHANGE=1.5
if [ "$(mutter --version | awk '{ print int($2) }')" -ge 44 ]; then
    SURFACE_SCALE=2.30769
    SURFACE_CHANGE=2
    cases+=("2.30769 yes")
fi
# scale_changes_while_shown FROM TO: the user changes the scale while the picture shows; it
# stays exact, and the resolution label still counts the monitor's pixels.
scale_changes_while_shown() {
    start_stored 7
    wait_until 60 exact_picture || fail "Mutter $1: the picture is not exact: $(wrong_pixels)"
    change_scale "$2"
    wait_until 30 eval 'output_shot && [ "$(wrong_pixels)" != 0 ]' || true # the change shows
    wait_until 30 exact_picture ||
        fail "Mutter $1 -> $APPLIED while shown: $(wrong_pixels) pixels differ from the picture"
    label_reads "Bildschirm Auflösung $OUTPUT_W Duded x $OUTPUT_H Duded" ||
        fail "Mutter $1 -> $APPLIED while shown: the label does not read $OUTPUT_W x $OUTPUT_H"
    no_warnings
    stop_app
    echo "Mutter $1 -> $APPLIED while the picture shows: exact, label in the monitor's pixels"
}

# scale_changes_in_a_row SCALE ROUNDS: the picture shows at 1, where the window draws it
# exactly itself; the user changes to SCALE, where only the picture's own surface is exact,
# and back, ROUNDS times (MUTTER_SCALE_CHANGES overrides them): every change ends exact.
scale_changes_in_a_row() {
    local round to
    start_stored 7
    wait_until 60 exact_picture || fail "Mutter 1: the picture is not exact: $(wrong_pixels)"
    for round in $(seq "${MUTTER_SCALE_CHANGES:-$2}"); do
        for to in "$1" 1; do
            change_scale "$to"
            # Mutter has taken the scale when it answers; a shot may catch the window before Qt
            # draws anew, and the next ones must end exact.
            wait_until 1 eval 'output_shot && [ "$(wrong_pixels)" != 0 ]' || true
            wait_until 30 exact_picture ||
                fail "Mutter, change $round to $APPLIED: $(wrong_pixels) pixels differ from the picture"
        done
    done
    no_warnings
    stop_app
    echo "Mutter 1 <-> $1, $((2 * ${MUTTER_SCALE_CHANGES:-$2})) changes in a row while the picture shows: exact after each"
}

# measure_scale SCALE [SIZE]: where Mutter's own scaling cannot give the monitor's pixels, what the
# program shows is counted, not asked for: the red's uncovered pixels and the picture's wrong
# ones (the colour of the last shot is told in the table); the program warns of it once.
measure_scale() {
    local uncovered wrong
    start_stored 3
    wait_until 60 eval 'output_shot && [ "$(region_colours 600 400 100 100)" = FF0000 ]' ||
        fail "Mutter $1: the red does not show"
    uncovered=$("$X_PIXELS" -f "$WORK/output.ppm" others 0 100 "$OUTPUT_W" $((OUTPUT_H - 100)) \
        FF0000)
    stop_app
    start_stored 7
    wait_until 60 picture_shown || fail "Mutter $1: the test picture is not at the corner"
    wrong=$(wrong_pixels)
    # The program says why, once: Mutter lays the units out a fraction of a column short.
    local said="^farbwacht.display: no window can be exact on Meta-0 at scale $1: GNOME's"
    [ "$(grep -c "$said" "$WORK/app.log")" = 1 ] ||
        fail "Mutter $1: the column left out is not said once: $(cat "$WORK/app.log")"
    [ -z "$(lines_beside_route "$said")" ] ||
        fail "Mutter $1: the program warned: $(lines_beside_route "$said")"
    stop_app
    echo "| Mutter${2:+, $2 monitor} | $1 | Qt $(qt_version) | $(chosen_route) | $uncovered pixels not" \
        "covered | $wrong wrong pixels, $(gray_pixels) gray in the gratings |"
}

# turn_while_shown SCALE: the monitor is turned upright while the picture shows (its pixels
# become 1080 x 1920); the picture and the resolution label follow the compositor's new
# answer. The program runs behind a relay which, from the turn on, hands Mutter's answers over
# 1.5 s late (a compositor busy with the turn): the program's first question after it, on
# Qt's own connection, goes unanswered within its second, and the program asks again, with
# more patience, until Mutter answers.
turn_while_shown() {
    rm -f "$WORK/slow"
    start_relay farbwacht-turn --late 1.5 "$WORK/slow"
    WAYLAND_DISPLAY=farbwacht-turn start_stored 7
    wait_until 60 exact_picture || fail "Mutter $1: the picture is not exact: $(wrong_pixels)"
    : >"$WORK/slow"
    "$PY" "$HERE/mutter_monitors.py" "Meta-0=$1@1" >/dev/null || fail "Mutter did not turn the monitor"
    set_output_size 1080 1920
    wait_until 30 grep -q "^farbwacht.display: output query on Qt's connection: no answer" \
        "$WORK/app.log" || fail "Mutter $1, turned while shown: no late question on Qt's connection"
    rm "$WORK/slow"
    wait_until 30 exact_picture ||
        fail "Mutter $1, turned while shown: $(wrong_pixels) pixels differ from the picture"
    label_reads "Bildschirm Auflösung 1080 Duded x 1920 Duded" ||
        fail "Mutter $1, turned while shown: the label does not read 1080 x 1920"
    no_warnings
    stop_app
    "$PY" "$HERE/mutter_monitors.py" "Meta-0=$1" >/dev/null
    set_output_size 1920 1080
    echo "Mutter $1, turned upright while shown, answered late: exact, label 1080 x 1920"
}

# start_relay NAME OPTION...: a socket NAME in the runtime folder in front of Mutter's, which
# changes what Mutter tells its clients as the options say (wayland_relay.py).
start_relay() {
    local name=$1
    shift
    rm -f "$WORK/relay-ready"
    "$PY" "$HERE/wayland_relay.py" "$XDG_RUNTIME_DIR/$name" "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" \
        "$WORK/relay-ready" "$@" 2>"$SESSION/relay-$name.log" &
    PIDS+=($!)
    wait_until 10 test -e "$WORK/relay-ready" || fail "the relay did not start"
}

# late_frames_while_shown SCALE: Mutter's answers reach the program 400 ms late while the
# picture comes, so each of Qt's frames is answered later than Qt waits for it (100 ms) and Qt
# calls its window unexposed for most of the time; the picture stays on its surface, exact
# in every shot.
late_frames_while_shown() {
    local shot relayed=farbwacht-slow
    rm -f "$WORK/slow"
    start_relay $relayed --late 0.4 "$WORK/slow"
    WAYLAND_DISPLAY=$relayed start_steps 3
    wait_until 60 covered FF0000 || fail "Mutter $1, late frames: the red does not cover the output"
    : >"$WORK/slow"
    step picture
    for shot in 1 2 3; do
        wait_until 30 output_shot || fail "Mutter $1, late frames: no shot"
        [ "$(wrong_pixels)" = 0 ] ||
            fail "Mutter $1, late frames, shot $shot: $(wrong_pixels) pixels differ from the picture"
    done
    rm "$WORK/slow"
    end_steps "Mutter $1, late frames"
    echo "Mutter $1, every frame answered late: the picture exact in three shots"
}

# change_while_frame_late SCALE: at 1, Mutter is slow to answer (the window's frames 1.5 s
# late, as when it has not shown the last one yet, and round trips 3 s) when the scale changes
# to SCALE. Qt calls the window unexposed once its frame is 100 ms late and tells the
# compositor no geometry while so; the frame that acks the change then carries the old one,
# and Mutter centres the window as one of that size and keeps it there (the picture 240 x 135
# pixels up and left, the rest black). The program tells the geometry once the window is
# exposed again: the picture stands exact.
change_while_frame_late() {
    local late="Didn't receive frame callback in time"
    change_scale 1
    rm -f "$WORK/slow"
    start_relay farbwacht-frames --late-callbacks 1.5 3 "$WORK/slow"
    WAYLAND_DISPLAY=farbwacht-frames STEPS_LOGGING="qt.qpa.wayland.backingstore.debug=true" \
        start_steps 7
    wait_until 60 exact_picture || fail "Mutter 1, slow: not exact at first: $(wrong_pixels)"
    : >"$WORK/slow"
    step colour 5
    step picture # a frame whose answer is held back
    wait_until 10 grep -q "$late" "$WORK/app.log" || fail "Mutter 1, slow: no frame was late"
    change_scale "$1"
    wait_until 30 grep -q "^farbwacht.display: picture on its own surface" "$WORK/app.log" ||
        fail "Mutter 1 -> $APPLIED, slow: the picture's surface did not come"
    rm "$WORK/slow"
    wait_until 30 exact_picture ||
        fail "Mutter 1 -> $APPLIED while slow: $(wrong_pixels) pixels differ from the picture"
    end_steps "Mutter 1 -> $APPLIED while slow"
    echo "Mutter 1 -> $APPLIED while Mutter answered frames and round trips late: exact"
}

# buffer_of_old_scale SCALE: the scale changes from 1 to 2 while Mutter still holds the window's
# buffers (a relay holds their releases back). At 2 the full-screen window has the same
# pixels, and once the buffers made at 1 come back free while those made since stay with
# Mutter, Qt 6.8 takes one for the next paint, at scale 1 as it was made: the green would
# fill a quarter of the screen, the rest the blue before it. The program finds the buffer's
# scale wrong and paints into it at the window's scale: the green covers the monitor, and the
# picture after it is exact. The session goes back to SCALE.
buffer_of_old_scale() {
    local came="^farbwacht.display: buffer made at scale 1 for the window at 2 (Qt's): painting"
    local relayed="$SESSION/relay-farbwacht-held.log"
    change_scale 1
    rm -f "$WORK/held"
    start_relay farbwacht-held --held-releases 5 "$WORK/held"
    WAYLAND_DISPLAY=farbwacht-held start_steps 7
    wait_until 60 exact_picture || fail "Mutter 1, buffers held: not exact at first: $(wrong_pixels)"
    : >"$WORK/held"
    wait_until 10 grep -q "^holding releases" "$relayed" || fail "the relay holds no releases"
    step colour 4 # into a buffer made at 1, which Mutter keeps
    wait_until 30 covered 0000FF || fail "Mutter 1, buffers held: the blue does not show"
    change_scale 2
    wait_until 30 grep -q "^held: release of a buffer made since" "$relayed" ||
        fail "Mutter 1 -> $APPLIED, buffers held: the window was not painted anew"
    # The buffers made at 1 come back; those made since stay with Mutter for 5 s.
    rm "$WORK/held"
    wait_until 10 grep -q "^released: the buffers made before" "$relayed" ||
        fail "Mutter 1 -> $APPLIED: the relay let no release go"
    step roundtrip # Qt has read the releases
    step colour 5
    wait_until 30 covered 00FF00 ||
        fail "Mutter 1 -> $APPLIED, buffer of scale 1 back: the green does not cover the output"
    step picture
    wait_until 30 exact_picture ||
        fail "Mutter 1 -> $APPLIED, buffer of scale 1 back: $(wrong_pixels) pixels differ from the picture"
    # Qt 6.4 makes its buffers at the old scale until the surface enters the output again,
    # and takes none of the old ones back.
    [ "$(qt_version)" -lt 605 ] || grep -q "$came" "$WORK/app.log" ||
        fail "Mutter 1 -> $APPLIED: the buffer made at scale 1 did not come back: $(cat "$WORK/app.log")"
    end_steps "Mutter 1 -> $APPLIED, buffer of scale 1 back"
    echo "Mutter 1 -> $APPLIED while Mutter held the window's buffers:" \
        "$(grep -c "$came" "$WORK/app.log") painted again, exact"
    change_scale "$1"
}

# viewporter_missing SCALE: Mutter without wp_viewporter as the program sees it: at start, it
# says once that the compositor scales the picture, and shows the picture as Qt draws it; taken
# away while the picture shows, the picture goes back to the window's own painting when it
# comes next, and says why. Nothing else is warned.
viewporter_missing() {
    # A compositor without viewports offers no fractional scales either: a client needs both.
    start_relay farbwacht-plain --hide wp_viewporter --hide wp_fractional_scale_manager_v1
    WAYLAND_DISPLAY=farbwacht-plain start_stored 7
    wait_until 60 picture_shown || fail "Mutter $1 without viewporter: the picture does not show"
    [ "$(grep -c "compositor scales the test picture" "$WORK/app.log")" = 1 ] ||
        fail "Mutter $1 without viewporter: the scaled picture is not said once"
    grep -q "own surface" "$WORK/app.log" && fail "Mutter $1 without viewporter: own surface"
    local others
    others=$(grep -v "^farbwacht.display: \(output\|platform\) \|compositor scales the test" \
        "$WORK/app.log" || true)
    [ -z "$others" ] || fail "Mutter $1 without viewporter: the program warned: $others"
    echo "Mutter $1 without viewporter: scaled as Qt draws it," \
        "$(gray_pixels) gray in the gratings, said once"
    stop_app

    rm -f "$WORK/take-away"
    start_relay farbwacht-taking --take-away wp_viewporter "$WORK/take-away"
    WAYLAND_DISPLAY=farbwacht-taking start_steps 7
    wait_until 60 exact_picture || fail "Mutter $1, viewporter taken: not exact at first"
    : >"$WORK/take-away"
    # What was bound keeps working: the picture goes to the window when it comes next, once
    # the program has heard of the removal.
    taken_said() {
        step colour 4
        step picture
        grep -q "picture painted by the window: the compositor took a global away" "$WORK/app.log"
    }
    wait_until 30 taken_said || fail "Mutter $1, viewporter taken: the fallback is not said"
    wait_until 30 picture_shown || fail "Mutter $1, viewporter taken: the picture does not show"
    end_steps "Mutter $1, viewporter taken"
    echo "Mutter $1, viewporter taken away while shown: the window paints the picture, said"
}

# no_buffer SCALE: no buffer of the monitor's size can be made (the slow-disk shim fails the
# picture's memfd_create): the window paints the picture, which Mutter scales, and the
# program says so once, at warning level; nothing else is warned.
no_buffer() {
    LD_PRELOAD="$(dirname "$APP")/libslow_disk.so" FAIL_MEMFD=farbwacht-picture \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" start_stored 7
    wait_until 60 picture_shown || fail "Mutter $1, no buffer: the picture does not show"
    local said="the compositor scales the test picture: no buffer of the output's"
    said+=" ${OUTPUT_W}x$OUTPUT_H pixels could be made (memfd_create: Cannot allocate memory)"
    wait_until 10 grep -qxF "farbwacht.display: $said" "$WORK/app.log" ||
        fail "Mutter $1, no buffer: not said: $(cat "$WORK/app.log")"
    [ "$(grep -c "^farbwacht.display: the compositor scales" "$WORK/app.log")" = 1 ] ||
        fail "Mutter $1, no buffer: said more than once"
    local others
    others=$(lines_beside_route "^farbwacht.display: $said$")
    [ -z "$others" ] || fail "Mutter $1, no buffer: the program warned: $others"
    stop_app
    echo "Mutter $1, no buffer of the monitor's size: the window paints the picture, said once"
}

# moved_to_another_monitor: two monitors side by side, Meta-0 at 1.25 and Meta-1 at 1.5; the
# program covers the first, which is then switched off: the window goes to the second, and
# the picture is exact there, in that monitor's pixels.
moved_to_another_monitor() {
    "$PY" "$HERE/mutter_monitors.py" Meta-0=1.25 Meta-1=1.5 >/dev/null ||
        fail "Mutter did not lay out two monitors"
    start_stored 7
    wait_until 60 exact_picture ||
        fail "Mutter, two monitors: the picture is not exact on the first: $(wrong_pixels)"
    "$PY" "$HERE/mutter_monitors.py" Meta-1=1.5 >/dev/null ||
        fail "Mutter did not switch the first monitor off"
    SHOT_MONITOR=Meta-1
    wait_until 30 exact_picture ||
        fail "Mutter, the first monitor off: $(wrong_pixels) pixels differ on the second"
    label_reads "Bildschirm Auflösung $OUTPUT_W Duded x $OUTPUT_H Duded" ||
        fail "Mutter, the first monitor off: the label does not read $OUTPUT_W x $OUTPUT_H"
    no_warnings
    stop_app
    SHOT_MONITOR=Meta-0
    echo "Mutter, the window's monitor at 1.25 off: exact on the other at 1.5, label in its pixels"
}

# first_picture_exact SCALE [late]: from the start on, each shot that shows the test picture
# shows it exact: until the picture's own surface has its buffer the window shows black, never
# the picture as the compositor scales Qt's drawing of it. "late": behind a relay that hands
# every answer over 600 ms late from the start on: the compositor's globals come long after
# the window's first frame, and the outputs' pixels are not known at first (the question
# before Qt starts, two round trips within a second, goes unanswered, and so does the first
# one after).
first_picture_exact() {
    local shots=0 started case="Mutter $1, start${2:+, answers late}" socket=$WAYLAND_DISPLAY
    if [ -n "${2:-}" ]; then
        : >"$WORK/slow"
        socket=farbwacht-late
        start_relay "$socket" --late 0.6 "$WORK/slow"
    fi
    WAYLAND_DISPLAY=$socket start_stored 7
    started=$(now_ms)
    until output_shot && picture_shown_in_shot && [ "$(wrong_pixels)" = 0 ]; do
        [ -s "$WORK/output.ppm" ] && shots=$((shots + 1))
        if [ -s "$WORK/output.ppm" ] && picture_shown_in_shot; then
            fail "$case: the picture showed scaled first ($(wrong_pixels) pixels wrong in" \
                "shot $shots, $(($(now_ms) - started)) ms after the start)"
        fi
        [ $(($(now_ms) - started)) -lt 60000 ] || fail "$case: no exact picture in a minute"
    done
    stop_app
    rm -f "$WORK/slow"
    echo "$case: the picture exact in shot $((shots + 1)), $(($(now_ms) - started)) ms after" \
        "the start; none scaled before"
}

# MUTTER_PART: "scales" runs the scales alone, "surface" the picture's own surface through its
# changes and the second monitor; unset, both. The test command runs the two at once.
part=${MUTTER_PART:-all}
if [ "$part" != surface ]; then
    for each in "${cases[@]}"; do
        set -- $each
        size=${3:-1920x1080}
        set_output_size "${size%x*}" "${size#*x}"
        start_mutter "$1"
        if [ "$2" = measure ]; then
            measure_scale "$1" "${3:-}"
        else
            check_scale "Mutter${3:+, $3 monitor}" "$1" "$2"
            [ "$1" != 1 ] || scale_changes_in_a_row "$SURFACE_SCALE" 5
        fi
        end_session
    done
fi
if [ "$part" != scales ]; then
    set_output_size 1920 1080
    start_mutter "$SURFACE_SCALE"
    first_picture_exact "$SURFACE_SCALE"
    first_picture_exact "$SURFACE_SCALE" late
    check_steps Mutter "$SURFACE_SCALE" traced
    turn_while_shown "$SURFACE_SCALE"
    late_frames_while_shown "$SURFACE_SCALE"
    change_while_frame_late "$SURFACE_SCALE"
    buffer_of_old_scale "$SURFACE_SCALE"
    viewporter_missing "$SURFACE_SCALE"
    no_buffer "$SURFACE_SCALE"
    scale_changes_while_shown "$SURFACE_SCALE" "$SURFACE_CHANGE"
    end_session
    start_mutter 1.25 2
    moved_to_another_monitor
    end_session
fi
echo "PASS: Mutter ($part): covered at every scale, label in the monitor's pixels, exact where a route is"
