# Helpers for the real-window tests: our own Xvfb, the program under test in a fresh settings
# folder, and the screen's pixels read straight from the X server and checked one by one.
# Everything started here is ended by PID.
set -euo pipefail

APP=$1
# Reads the X screen's pixels in one request (tests/helpers/x_pixels.c, built beside the tests).
X_PIXELS=${X_PIXELS:-$(dirname "$APP")/tests/x_pixels}
# The program's menu and colours (tests/helpers/program_tables.cpp).
TABLES=${TABLES:-$(dirname "$APP")/program_tables}
WORK=$(mktemp -d)
CONFIG="$WORK/config"
INI="$CONFIG/farbwacht/Farbwacht.ini"
PIDS=()
APP_PID=
KEPT_REGION=

# stop_all: ends the program and everything else the test started, its X server too, and
# waits until they have gone; a process the test stopped (SIGSTOP) is woken to end.
stop_all() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    PIDS=()
}

# stop_app: ends the program and waits until it has gone.
stop_app() {
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
}

cleanup() {
    stop_all
    rm -rf "$WORK"
}
trap cleanup EXIT

# The shell's own clock and naps: polls run many times a second, and a program started for
# each tick of them (date, sleep) costs a busy machine more than the check itself.
mkfifo "$WORK/never"
exec 7<>"$WORK/never" # a pipe nobody writes: reading it until a timeout is a nap
nap() { # SECONDS
    read -rt "$1" -u 7 || true
}
now_ms() {
    local micro=${EPOCHREALTIME//[!0-9]/}
    echo $((micro / 1000))
}

# wait_until SECONDS COMMAND...: runs the command every 50 ms until it succeeds; returns 1
# when the time is up, however long each try takes.
wait_until() {
    local micro=${EPOCHREALTIME//[!0-9]/}
    local end=$((micro + $1 * 1000000))
    shift
    until "$@"; do
        micro=${EPOCHREALTIME//[!0-9]/}
        [ "$micro" -lt "$end" ] || return 1
        nap 0.05
    done
}

window_shown() { # TITLE: a mapped window's title matches
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

window_gone() { # TITLE
    ! window_shown "$1"
}

app_window_shown() { # the program's own window is mapped
    xdotool search --onlyvisible --class farbwacht >/dev/null 2>&1
}

app_window_gone() {
    ! app_window_shown
}

app_ended() {
    ! kill -0 "$APP_PID" 2>/dev/null
}

# window_geometry: the program's window as WxH+X+Y in device pixels; window_is WxH+X+Y.
window_geometry() {
    local X Y WIDTH HEIGHT SCREEN WINDOW id
    id=$(xdotool search --onlyvisible --class farbwacht | head -1)
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "${WIDTH}x${HEIGHT}+${X}+${Y}"
}
window_is() {
    [ "$(window_geometry)" = "$1" ]
}

# wait_for_window TITLE: waits up to ten seconds for a mapped window whose title matches and
# prints its id.
wait_for_window() {
    wait_until 10 window_shown "$1" || fail "no window \"$1\""
    xdotool search --onlyvisible --name "$1" | head -1
}

# fail MESSAGE: ends the test; the screen as it was (or a compositor's last shot) is kept in
# /tmp for a look, and the end of the program's log is shown (a program that crashed says
# why there).
fail() {
    echo "FAIL: $*" >&2
    if [ -s "$WORK/app.log" ]; then
        echo "The program's log ends:" >&2
        tail -20 "$WORK/app.log" >&2
    fi
    local kept
    kept="/tmp/farbwacht-failed-$(basename "$0" .sh)"
    if [ -f "$WORK/output.ppm" ]; then
        cp "$WORK/output.ppm" "$kept.ppm"
        echo "The compositor's last shot is in $kept.ppm" >&2
    elif [ -n "${DISPLAY:-}" ] && "$X_PIXELS" save "$kept.ppm" 2>/dev/null; then
        echo "The screen is in $kept.ppm" >&2
    fi
    exit 1
}

# start_xvfb 1024x768 [XVFB ARGUMENTS...]
start_xvfb() {
    local display_file="$WORK/display" size=$1
    shift
    : >"$display_file"
    Xvfb -displayfd 5 -screen 0 "${size}x24" "$@" -nolisten tcp -noreset 5>"$display_file" \
        2>"$WORK/xvfb.log" &
    PIDS+=($!)
    wait_until 10 test -s "$display_file" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(head -n1 "$display_file")"
}

# launch [NAME=VALUE | -u NAME]... PROGRAM [ARGUMENTS...]: starts the program through env,
# its output in $WORK/app.log. The log is emptied before the start: the started process
# empties it only once it runs, and a busy machine lets a wait read the last run's "shown" or
# platform first.
launch() {
    : >"$WORK/app.log"
    env "$@" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
}

start_app() {
    launch XDG_CONFIG_HOME="$CONFIG" QT_QPA_PLATFORM=xcb "$APP"
}

# wait_for_exit [SECONDS]: the program ends within that time, ten seconds by default.
wait_for_exit() {
    wait_until "${1:-10}" app_ended || fail "the program did not end"
}

# shot: the whole screen as it is now, kept in $WORK/shot.ppm for same_pixels.
shot() {
    "$X_PIXELS" save "$WORK/shot.ppm"
}

# region_colours X Y W H: the distinct colours of a region of a compositor's last shot,
# $WORK/output.ppm, as RRGGBB lines.
region_colours() {
    "$X_PIXELS" -f "$WORK/output.ppm" colours "$@"
}

# screen_colours X Y W H: the distinct colours of a region of the X screen now, as RRGGBB
# lines, read from the server in one request.
screen_colours() {
    "$X_PIXELS" "$@"
}

# pixel X Y: the colour of one pixel of the X screen now, as RRGGBB.
pixel() {
    screen_colours "$1" "$2" 1 1
}

region_is() { # RRGGBB X Y W H
    [ "$(screen_colours "${@:2}")" = "$1" ]
}

region_is_not() { # RRGGBB X Y W H
    ! region_is "$@"
}

# wait_for_region RRGGBB X Y W H: within ten seconds the region shows that colour alone. Its
# last pixel is watched first: a whole 4K screen is 33 MB a read, and a program that is still
# starting would be read in full twenty times a second.
wait_for_region() {
    wait_until 10 region_is "$1" $(($2 + $4 - 1)) $(($3 + $5 - 1)) 1 1 || true
    wait_until 10 region_is "$@" ||
        fail "region ${*:2} shows $(screen_colours "${@:2}" | head -5 | tr '\n' ' ') instead of $1"
}

# wait_for_change RRGGBB X Y W H: within ten seconds the region is no longer that colour alone.
wait_for_change() {
    wait_until 10 region_is_not "$@" || fail "region ${*:2} stayed $1"
}

# start_change X Y: "Auto wechsel" from the menu opened there, then Start in the change
# dialog, clicked where it is (218, 140, 83 x 27 in the dialog). Keys (Tab, space) once
# pressed Abbruch or nothing on a loaded machine, where they can reach Qt before it has put
# the dialog's focus on its first control; a click goes to the button under the pointer.
start_change() {
    open_menu "$1" "$2"
    menu_choose "Auto wechsel"
    local dialog X Y WIDTH HEIGHT SCREEN WINDOW
    dialog=$(wait_for_window "Automatisches Umschalten")
    wait_for_focus "$dialog"
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove --sync $((X + 259)) $((Y + 153)) click 1
    wait_until 10 eval '! xdotool search --onlyvisible --name "^Automatisches Umschalten$" >/dev/null 2>&1' ||
        fail "the change dialog did not close on Start"
}

# events_handled COMMAND...: runs a command that moves the pointer (xdotool mousemove X Y) and
# waits until the position label shows the new place: the program has then handled every
# event before the move, and the screen shows whatever they drew.
events_handled() {
    keep_region 0 0 400 22
    "$@"
    wait_for_new_region 0 0 400 22
}

has_focus() { # WINDOW
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# wait_for_focus WINDOW: within ten seconds the window has the keyboard.
wait_for_focus() {
    wait_until 10 has_focus "$1" || fail "window $1 did not take the keyboard"
}

# ini_has KEY=VALUE: the settings file holds that line, within five seconds: the screen shows
# a choice before the writer thread has replaced the file with it.
ini_has() {
    wait_until 5 grep -qxF "$1" "$INI" || fail "$INI lacks $1: $(cat "$INI" 2>/dev/null)"
}

# drawn_box X Y W H BACKGROUND: where the region of the screen now shows anything but the
# background colour, as WxH+X+Y counted from the region's corner ("0x0+0+0" for nothing).
drawn_box() {
    "$X_PIXELS" box "$@"
}

# text_right_edge X Y W H BACKGROUND: how far from the region's left edge whatever is drawn
# over the background colour reaches: one past its last column, 0 where nothing is drawn.
text_right_edge() {
    local box w x
    box=$(drawn_box "$@")
    w=${box%%x*}
    x=${box#*+}
    x=${x%%+*}
    echo $((x + w))
}

# menus_closed: no menu of the program is on the screen (a window of its own, above the window
# manager): a menu that is still closing would take the next click as one beside it, and
# close without opening anew.
menus_closed() {
    ! "$X_PIXELS" menu
}

# open_menu X Y [BUTTON]: clicks there once the last menu has gone, and waits until the
# context menu is on the screen at the pointer: on an X screen its window is mapped there; a
# menu that is a Wayland compositor's to show (MENU_IN_COMPOSITOR) has changed the screen there.
# The X screen's pixels cannot tell: a menu that has just closed stays in them until the program
# draws what was under it, and a new one at the same place looks the same.
open_menu() {
    local before
    wait_until 10 menus_closed || fail "a menu of the program stays open"
    if [ -z "${MENU_IN_COMPOSITOR:-}" ]; then
        xdotool mousemove "$1" "$2" click "${3:-1}"
        wait_until 10 "$X_PIXELS" menu "$1" "$2" || fail "no menu opened at $1,$2"
        return 0
    fi
    before=$(screen_colours "$1" "$2" 40 40)
    xdotool mousemove "$1" "$2" click "${3:-1}"
    wait_for_change "$before" "$1" "$2" 40 40
}

# menu_keys KEY...: presses the keys in the open menu once it has taken the keyboard, which it
# grabs some time after it shows: a Down, which lights the first entry, then the keys, which so
# count from the first entry: "Down Down Return" chooses the third entry, "Up Return" the last
# (the menu wraps round). Once the grab is there every key goes to the menu, in order, however
# slowly the machine draws it.
# With MENU_IN_COMPOSITOR set (the menu is a Wayland compositor's window, which takes the X
# keyboard as any window does), a Down is sent every two seconds instead, for up to ten, until
# the screen shows it lit.
menu_keys() {
    if [ -z "${MENU_IN_COMPOSITOR:-}" ]; then
        wait_until 10 "$X_PIXELS" grabbed || fail "the menu took no keys"
        xdotool key Down "$@"
        return 0
    fi
    local screen end=$((SECONDS + 10))
    read -r -a screen <<<"$("$X_PIXELS" size)"
    keep_region 0 0 "${screen[@]}"
    while [ "$SECONDS" -lt "$end" ]; do
        xdotool key Down
        if wait_until 2 region_changed 0 0 "${screen[@]}"; then
            [ $# -gt 0 ] && xdotool key "$@"
            return 0
        fi
    done
    fail "the menu took no keys"
}

# menu_choose CAPTION: in the open menu, chooses the entry with that caption. The keys that
# lead there come from the program's own menu table ($TABLES keys), so an entry added above it
# moves them with it. menu_keys lights the first entry itself.
menu_choose() {
    local keys
    keys=$("$TABLES" keys "$1") || fail "the menu has no entry \"$1\""
    read -r -d '' -a keys <<<"$keys" || true
    menu_keys "${keys[@]:1}" Return
}

# gratings_on X Y W H: where the test picture's one-pixel gratings are when the picture is
# stretched over that rectangle of the screen, as X Y W H, two pixels in from each edge, where
# the stretching may blend them with the panel. The layout comes from the picture's own
# constants, printed by label_probe ($PROBE).
gratings_on() {
    local p
    read -r -a p <<<"$("$PROBE" gratings)"
    echo $(($1 + p[2] * $3 / p[0] + 2)) $(($2 + p[3] * $4 / p[1] + 2)) \
        $((p[4] * $3 / p[0] - 4)) $((p[5] * $4 / p[1] - 4))
}

# gratings_pure X Y W H: the screen shows black and white alone in the region, as the test
# picture's one-pixel gratings do when every screen pixel is exact.
gratings_pure() {
    [ "$(screen_colours "$@" | tr '\n' ' ')" = "000000 FFFFFF " ]
}

# wait_for_gratings X Y W H: within ten seconds the gratings are pure; 1 otherwise.
wait_for_gratings() {
    wait_until 10 gratings_pure "$@"
}

# same_pixels X Y W H A.ppm B.ppm: two saved screens agree in the region.
same_pixels() {
    "$X_PIXELS" same "$@" >/dev/null
}

# shot_agrees X Y W H REF.ppm: the screen now agrees with a saved one in the region.
shot_agrees() {
    shot
    same_pixels "$1" "$2" "$3" "$4" "$WORK/shot.ppm" "$5"
}

# probe_shot KIND TEXT OUT.ppm: the screen with a label as tests/helpers/label_probe ($PROBE)
# draws it, full screen on the pointer's screen.
probe_shot() {
    : >"$WORK/probe.out" # emptied before the start, as in start_app
    "$PROBE" "$1" "$2" >"$WORK/probe.out" 2>/dev/null &
    local pid=$!
    PIDS+=("$pid")
    wait_until 10 grep -qx shown "$WORK/probe.out" || fail "label_probe did not show \"$2\""
    "$X_PIXELS" save "$3"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# keep_region X Y W H: remembers what the region of the screen shows now, for
# wait_for_new_region.
keep_region() {
    KEPT_REGION=$("$X_PIXELS" sum "$@")
}

# region_changed X Y W H: the region of the screen differs from the one kept.
region_changed() {
    [ "$("$X_PIXELS" sum "$@")" != "$KEPT_REGION" ]
}

# wait_for_new_region X Y W H: within ten seconds the region differs from the one kept.
wait_for_new_region() {
    wait_until 10 region_changed "$@" || fail "region $* did not change"
}

# deaf_socket PATH QUEUE: a socket that takes clients and never answers them
# ("answers-never"), or whose queue of new clients is full ("full").
deaf_socket() {
    rm -f "$1" "$WORK/deaf-ready"
    /usr/bin/python3 - "$1" "$2" "$WORK/deaf-ready" <<'PYTHON' &
import socket, sys, time
path, queue, ready = sys.argv[1:4]
server = socket.socket(socket.AF_UNIX)
server.bind(path)
server.listen(0 if queue == "full" else 16)
clients = []
while queue == "full":
    client = socket.socket(socket.AF_UNIX)
    client.setblocking(False)
    try:
        client.connect(path)
    except BlockingIOError:
        break
    clients.append(client)
open(ready, "w").close()
time.sleep(3600)
PYTHON
    PIDS+=($!)
    wait_until 5 test -e "$WORK/deaf-ready" || fail "the deaf socket was not made"
}
