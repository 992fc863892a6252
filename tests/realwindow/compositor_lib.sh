# Helpers for the tests on headless Wayland compositors (KWin, Mutter): a D-Bus session of
# our own, the program with a stored choice, and checks of a 1920 x 1080 output in its own
# pixels. Needs lib.sh first; the test defines output_shot, which writes "$WORK/output.ppm".
PY=/usr/bin/python3 # Debian's, with python3-dbus, python3-gi and python3-pil
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
OUTPUT_W=1920
OUTPUT_H=1080

# skip_unless COMMAND...: each command is there, or the test says which is missing and skips.
skip_unless() {
    local each
    for each in "$@"; do
        command -v "$each" >/dev/null ||
            { echo "SKIP: $each is not installed (scripts/install-deps.sh --tests installs it)"; exit 77; }
    done
    "$PY" -c 'import dbus, gi, PIL' 2>/dev/null ||
        { echo "SKIP: python3-dbus, python3-gi or python3-pil is not installed"; exit 77; }
}

# new_session: a fresh runtime folder, settings folder and D-Bus session bus.
new_session() {
    SESSION="$WORK/session-$RANDOM"
    mkdir -p "$SESSION/runtime" "$SESSION/config"
    chmod 700 "$SESSION/runtime"
    export XDG_RUNTIME_DIR="$SESSION/runtime" XDG_CONFIG_HOME="$SESSION/config"
    dbus-daemon --config-file="$HERE/session_bus.conf" --nofork --nopidfile --print-address=3 \
        3>"$SESSION/bus" >/dev/null 2>&1 &
    PIDS+=($!)
    wait_until 10 test -s "$SESSION/bus" || fail "no D-Bus session bus"
    export DBUS_SESSION_BUS_ADDRESS
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$SESSION/bus")
}

# end_session: ends everything started since new_session.
end_session() {
    stop_all
    unset DISPLAY WAYLAND_DISPLAY
}

# start_stored INDEX: the program with that choice stored; it picks its platform itself and
# says which (farbwacht.display).
start_stored() {
    mkdir -p "$CONFIG/farbwacht"
    printf '[Status]\nIndex=%s\n' "$1" >"$INI"
    launch XDG_CONFIG_HOME="$CONFIG" QT_LOGGING_RULES="farbwacht.display.info=true" "$APP"
}

# chosen_platform: the platform the program took, from its log.
chosen_platform() {
    grep -oE 'platform [a-z]+' "$WORK/app.log" | head -1 | cut -d' ' -f2
}

# covered RRGGBB: a new shot shows that colour alone to the output's last row and column:
# below the position label's band, and beside the label up to the first row.
covered() {
    output_shot && [ "$(region_colours 0 60 "$OUTPUT_W" $((OUTPUT_H - 60)))" = "$1" ] &&
        [ "$(region_colours 1200 0 $((OUTPUT_W - 1200)) 60)" = "$1" ]
}

# set_output_size W H: the output the next compositor makes, and where the gratings are on it.
set_output_size() {
    OUTPUT_W=$1
    OUTPUT_H=$2
    read -r -a GRATINGS <<<"$(gratings_on 0 0 "$OUTPUT_W" "$OUTPUT_H")"
}
set_output_size 1920 1080
OUTPUT_SCALE=2 # the compositor's scale, where the labels' band ends; the scripts set it

# picture_shown: a new shot shows the test picture's silver corner square at the output's
# bottom-right corner, above the arrow in it.
picture_shown() {
    output_shot && picture_shown_in_shot
}
picture_shown_in_shot() {
    [ "$(region_colours $((1000 * OUTPUT_W / 1024)) $((712 * OUTPUT_H / 768)) 20 10)" = C0C0C0 ]
}

# gray_pixels: how many pixels of the last shot's gratings are neither black nor white.
gray_pixels() {
    "$X_PIXELS" -f "$WORK/output.ppm" others "${GRATINGS[@]}" 000000 FFFFFF
}

# wrong_pixels: how many pixels of the last shot differ from the test picture as it must
# stand on the output, pixel for pixel: everything below the band of the labels and the icon
# (100 rows: 44 scaled units at 2), and the band beside the resolution label (from column
# 1300: the label ends at 1280 at 2).
wrong_pixels() {
    local expected="$WORK/expected-${OUTPUT_W}x$OUTPUT_H.ppm" below beside
    [ -s "$expected" ] || "$PROBE" picture "$OUTPUT_W" "$OUTPUT_H" "$expected" ||
        fail "label_probe did not draw the expected picture"
    below=$("$X_PIXELS" same 0 100 "$OUTPUT_W" $((OUTPUT_H - 100)) "$WORK/output.ppm" \
        "$expected") || [ -n "$below" ] || fail "the shot or the expected picture is unreadable"
    # Beside the labels' band: right of the resolution label, which ends 160 units right of
    # the middle, at least from x 1300.
    local right
    right=$(awk -v w="$OUTPUT_W" -v s="$OUTPUT_SCALE" \
        'BEGIN { x = int(w / 2 + 160 * s) + 2; print (x > 1300 ? x : 1300) }')
    beside=0
    if [ "$OUTPUT_W" -gt "$right" ]; then
        beside=$("$X_PIXELS" same "$right" 0 $((OUTPUT_W - right)) 100 "$WORK/output.ppm" \
            "$expected") || [ -n "$beside" ] || fail "the shot or the expected picture is unreadable"
    fi
    echo $((below + beside))
}

# chosen_route: the platform the program took, and whether the test picture has a surface of
# its own there.
chosen_route() {
    if grep -q "picture goes on a surface of its own" "$WORK/app.log"; then
        echo "$(chosen_platform), picture's own surface"
    else
        chosen_platform
    fi
}

# label_reads TEXT: the program's resolution label reads TEXT, as label_probe draws it on
# the same platform: within ten seconds the upper half of the text's box, where the picture
# behind the label is black as behind the probe's, agrees pixel by pixel.
label_reads() {
    : >"$WORK/probe.out" # emptied before the start, as in start_app
    QT_QPA_PLATFORM=$(chosen_platform) "$PROBE" resolution "$1" >"$WORK/probe.out" 2>&1 &
    local probe=$! box
    PIDS+=("$probe")
    wait_until 30 grep -qsx shown "$WORK/probe.out" || fail "label_probe did not show \"$1\""
    wait_until 30 probe_drawn || fail "label_probe's label is not on the output"
    kill "$probe"
    wait "$probe" 2>/dev/null || true
    cp "$WORK/output.ppm" "$WORK/probe.ppm"
    # Where the label is drawn over the black: WxH+X+Y.
    box=$("$X_PIXELS" -f "$WORK/probe.ppm" box 0 0 "$OUTPUT_W" 80 000000)
    IFS='x+' read -r w h x y <<<"$box"
    [ "$w" -gt 100 ] || fail "label_probe drew no label: box $box"
    wait_until 30 eval 'output_shot && same_pixels "$x" "$y" "$w" $((h / 2)) "$WORK/output.ppm" \
        "$WORK/probe.ppm"'
}

probe_drawn() { # the probe's black window with its label is what the output shows
    output_shot && [ "$(region_colours 0 100 "$OUTPUT_W" $((OUTPUT_H - 100)))" = 000000 ] &&
        [ "$(region_colours 0 0 "$OUTPUT_W" 80)" != 000000 ]
}

# qt_version: the Qt the program runs with, from its log, as a number: 6.4.2 is 604.
qt_version() {
    grep -oE 'with Qt [0-9]+\.[0-9]+' "$WORK/app.log" | head -1 |
        awk '{ split($3, v, "."); print v[1] * 100 + v[2] }'
}

# check_scale NAME SCALE EXACT: the stored colour covers the output; the test picture
# covers it, pixel for pixel the picture as it must stand there when EXACT is "yes" (with
# "no" the wrong pixels are only counted), and the resolution label reads the output's own
# pixels. Prints one line of the table with the route, the wrong pixels and the gray ones in
# the gratings.
# The limits here, as for starting the compositors, are a minute where a program starts and
# half a minute for a shot: with eight CPU-bound processes beside them, the compositor tests
# take three to four times as long as on a quiet machine, and one shot of Mutter's several
# seconds.
check_scale() {
    local name=$1 scale=$2 exact=$3 wrong grays
    start_stored 3
    wait_until 60 covered FF0000 || fail "$name $scale: the red does not cover the output"
    stop_app
    start_stored 7
    wait_until 60 picture_shown || fail "$name $scale: the test picture is not at the corner"
    if [ "$exact" = yes ]; then
        wait_until 30 eval 'output_shot && [ "$(wrong_pixels)" = 0 ]' ||
            fail "$name $scale on $(chosen_route): $(wrong_pixels) pixels differ from the" \
                "picture, $(gray_pixels) of them gray in the gratings"
    fi
    wrong=$(wrong_pixels)
    grays=$(gray_pixels)
    label_reads "Bildschirm Auflösung $OUTPUT_W Duded x $OUTPUT_H Duded" ||
        fail "$name $scale on $(chosen_platform): the label does not read $OUTPUT_W x $OUTPUT_H"
    no_warnings
    stop_app
    echo "| $name | $scale | Qt $(qt_version) | $(chosen_route) | covers |" \
        "$wrong wrong pixels, $grays gray in the gratings |"
}

# lines_beside_route PATTERN: the program's log without its route's info lines and without
# those that match PATTERN.
lines_beside_route() {
    grep -v "^farbwacht.display: \(output\|platform\|picture\|buffer\) " "$WORK/app.log" |
        grep -v "$1" || true
}

# no_warnings: the program's log holds nothing but its route's info lines, and the line
# that says it waits for a compositor still starting up (a loaded machine's Mutter).
no_warnings() {
    local others
    others=$(lines_beside_route "^farbwacht.display: waiting for the Wayland compositor at ")
    [ -z "$others" ] || fail "the program warned: $others"
}

# step WORD...: picture_steps takes one step and says it has handed its frame over.
step() {
    local answer
    echo "$*" >&"$STEPS_IN"
    read -r -t 30 answer <&"$STEPS_OUT" && [ "$answer" = ok ] ||
        fail "picture_steps did not take the step \"$*\""
}

exact_picture() {
    picture_shown && [ "$(wrong_pixels)" = 0 ]
}

# start_steps INDEX: $STEPS runs the window as the program makes it, with that choice stored;
# `step` drives its handlers. STEPS_LOGGING: more of Qt's logging rules.
start_steps() {
    mkdir -p "$CONFIG/farbwacht"
    printf '[Status]\nIndex=%s\n' "$1" >"$INI"
    # Pipes of our own: a coprocess would stand beside KWin's screenshot helper, and bash
    # warns of a second one.
    rm -f "$WORK/steps.in" "$WORK/steps.out"
    mkfifo "$WORK/steps.in" "$WORK/steps.out"
    QT_LOGGING_RULES="farbwacht.display.info=true${STEPS_LOGGING:+;$STEPS_LOGGING}" \
        "$STEPS" "$CONFIG/farbwacht" \
        <"$WORK/steps.in" >"$WORK/steps.out" 2>"$WORK/app.log" &
    STEPPER=$!
    PIDS+=("$STEPPER")
    exec {STEPS_IN}>"$WORK/steps.in" {STEPS_OUT}<"$WORK/steps.out"
}

# end_steps WHAT: $STEPS ends with its input, having warned of nothing; WHAT names the case.
end_steps() {
    exec {STEPS_IN}>&- {STEPS_OUT}<&- # the end of its input ends it
    wait_until 10 eval '! kill -0 "$STEPPER" 2>/dev/null' || fail "picture_steps did not end"
    # Qt 6.8's text input complains when a focused window's surface goes with a hide; that is
    # Qt's own line, not the program's; a protocol trace's lines are libwayland's, and the
    # backing store's are what STEPS_LOGGING asked Qt for.
    local others
    others=$(lines_beside_route "^qt.qpa.wayland.textinput: .* Got leave event for surface 0x0\|\
^\[ *[0-9.]*\] \|^qt.qpa.wayland.backingstore: ")
    [ -z "$others" ] || fail "$1: the program warned: $others"
}

# check_steps NAME SCALE [traced]: the window as the program makes it goes from a colour to
# the test picture, to a colour, back to the picture, and is hidden and shown again: each
# colour covers the output, each picture is exact, and nothing is warned. "traced": where the
# picture goes on a surface of its own, the protocol trace shows each of its buffers damaged
# when committed, and none left below the last colour (surface_trace.py).
check_steps() {
    local name=$1 scale=$2 traced=${3:-}
    [ -z "$traced" ] || export WAYLAND_DEBUG=client
    start_steps 3
    unset WAYLAND_DEBUG
    wait_until 60 covered FF0000 || fail "$name $scale, steps: the red does not cover the output"
    step picture
    wait_until 30 exact_picture || fail "$name $scale, steps: the picture is not exact: $(wrong_pixels)"
    step colour 4
    wait_until 30 covered 0000FF || fail "$name $scale, steps: the blue does not cover the output"
    step picture
    wait_until 30 exact_picture || fail "$name $scale, steps: the picture is not exact again"
    step hide
    step show
    wait_until 30 exact_picture || fail "$name $scale, steps: the picture is not exact after a show"
    step colour 5
    wait_until 30 covered 00FF00 || fail "$name $scale, steps: the green does not cover the output"
    if [ -n "$traced" ]; then
        cp "$WORK/app.log" "$WORK/trace.log" # the window shows the green: before its end
        local said
        said=$("$PY" "$HERE/surface_trace.py" "$WORK/trace.log") ||
            fail "$name $scale, steps: $said"
        echo "$name $scale: the picture's own surface in the protocol trace: $said"
    fi
    end_steps "$name $scale, steps"
    echo "$name $scale: colour, picture, colour, picture, hidden and shown: exact, no warning"
}
