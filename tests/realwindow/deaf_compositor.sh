#!/usr/bin/env bash
# A Wayland socket that never answers does not keep the program from a working X server: one
# whose compositor accepts and never answers, and one whose queue of new clients is full. The
# window comes up on the X server within a few seconds each time. Without an X server the
# program waits for the compositor and says so; with neither, it says so and ends.
source "$(dirname "$0")/lib.sh"
start_xvfb 800x600
mkdir -m 700 "$WORK/run"

# deaf_socket NAME QUEUE: a socket in the runtime folder that takes clients and never
# answers them ("answers-never"), or whose queue of new clients is full ("full").
deaf_socket() {
    rm -f "$WORK/run/$1" "$WORK/deaf-ready"
    /usr/bin/python3 - "$WORK/run/$1" "$2" "$WORK/deaf-ready" <<'PYTHON' &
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

for queue in answers-never full; do
    deaf_socket "deaf-$queue" "$queue"
    started=$(now_ms)
    launch -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$CONFIG" XDG_RUNTIME_DIR="$WORK/run" \
        WAYLAND_DISPLAY="deaf-$queue" QT_LOGGING_RULES=farbwacht.display.info=true "$APP"
    wait_until 5 app_window_shown || fail "$queue: no window on the X server"
    wait_for_region FFFFFF 0 50 800 550
    echo "$queue: the window on the X server $(($(now_ms) - started)) ms after the start"
    grep -q "platform xcb" "$WORK/app.log" || fail "$queue: the program did not go to the X server"
    stop_app
done

# Without an X server the program waits for the deaf compositor (a session still starting
# answers late), and says so once.
deaf_socket deaf answers-never
launch -u QT_QPA_PLATFORM -u DISPLAY XDG_CONFIG_HOME="$CONFIG" XDG_RUNTIME_DIR="$WORK/run" \
    WAYLAND_DISPLAY=deaf "$APP"
said() { grep -q "waiting for the Wayland compositor at deaf," "$WORK/app.log"; }
wait_until 30 said || fail "the wait for the compositor was not said"
app_ended && fail "the program did not wait for the compositor"
[ "$(grep -c "waiting for the Wayland compositor" "$WORK/app.log")" = 1 ] || fail "said more than once"
stop_app

# Neither display there: one line of ours, and the program ends.
launch -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$CONFIG" XDG_RUNTIME_DIR="$WORK/run" \
    WAYLAND_DISPLAY=nobody DISPLAY=:987 "$APP"
wait_for_exit 30
status=0
wait "$APP_PID" || status=$?
[ "$status" = 1 ] || fail "no display: exit status $status"
grep -q "^farbwacht: no display answered (Wayland compositor: nobody; X server: :987)" \
    "$WORK/app.log" || fail "no display: not said"
grep -q "Reinstalling" "$WORK/app.log" && fail "no display: Qt's abort"
echo "PASS: a deaf compositor keeps nobody from the X server, is waited for without one," \
    "and no display at all is said"
