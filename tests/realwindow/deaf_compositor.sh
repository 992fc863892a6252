#!/usr/bin/env bash
# A Wayland socket that never answers does not keep the program from a working X server: one
# whose compositor accepts and never answers, and one whose queue of new clients is full. The
# window comes up on the X server within a few seconds each time. A compositor that answers
# after 300 ms still gives Wayland. Without an X server the program waits for the compositor
# and says so; with neither, it says so and ends.
source "$(dirname "$0")/lib.sh"
start_xvfb 800x600
mkdir -m 700 "$WORK/run"

for queue in answers-never full; do
    deaf_socket "$WORK/run/deaf-$queue" "$queue"
    started=$(now_ms)
    launch -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$CONFIG" XDG_RUNTIME_DIR="$WORK/run" \
        WAYLAND_DISPLAY="deaf-$queue" QT_LOGGING_RULES=farbwacht.display.info=true "$APP"
    wait_until 5 app_window_shown || fail "$queue: no window on the X server"
    wait_for_region FFFFFF 0 50 800 550
    echo "$queue: the window on the X server $(($(now_ms) - started)) ms after the start"
    grep -q "platform xcb" "$WORK/app.log" || fail "$queue: the program did not go to the X server"
    stop_app
done

# A compositor busy for 300 ms before it answers (a session still starting, a loaded
# machine) still gives Wayland: the program's route check waits up to a second. weston sits
# behind a relay that holds the first client's bytes for 300 ms after it connects; the
# clients after it (Qt's own connection) are turned away, and Qt goes on to the X server.
export WAYLAND_DISPLAY=farbwacht-busy
XDG_RUNTIME_DIR="$WORK/run" weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" \
    --width=800 --height=600 --use-pixman --idle-time=0 >"$WORK/weston.log" 2>&1 &
PIDS+=($!)
wait_until 10 test -S "$WORK/run/$WAYLAND_DISPLAY" ||
    fail "weston did not start: $(tail -3 "$WORK/weston.log")"
unset WAYLAND_DISPLAY
rm -f "$WORK/relay-ready"
/usr/bin/python3 - "$WORK/run/busy" "$WORK/run/farbwacht-busy" 0.3 "$WORK/relay-ready" <<'PYTHON' &
import socket, sys, threading, time
path, target, delay, ready = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
server = socket.socket(socket.AF_UNIX)
server.bind(path)
server.listen(16)
open(ready, "w").close()

def pump(source, sink):
    while data := source.recv(65536):
        sink.sendall(data)
    sink.shutdown(socket.SHUT_WR)

client, _ = server.accept()
time.sleep(delay)
upstream = socket.socket(socket.AF_UNIX)
upstream.connect(target)
threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
while True:
    server.accept()[0].close()
PYTHON
PIDS+=($!)
wait_until 5 test -e "$WORK/relay-ready" || fail "the relay was not made"
launch -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$CONFIG" XDG_RUNTIME_DIR="$WORK/run" \
    WAYLAND_DISPLAY=busy QT_LOGGING_RULES=farbwacht.display.info=true "$APP"
wait_until 30 grep -q "platform " "$WORK/app.log" || fail "busy compositor: no route said"
grep -q "platform wayland" "$WORK/app.log" ||
    fail "busy compositor: $(grep "platform " "$WORK/app.log")"
stop_app
echo "a compositor that answers after 300 ms: Wayland"

# Without an X server the program waits for the deaf compositor (a session still starting
# answers late), and says so once.
deaf_socket "$WORK/run/deaf" answers-never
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
echo "PASS: a deaf compositor keeps nobody from the X server, a busy one still gives Wayland," \
    "a deaf one is waited for without an X server, and no display at all is said"
