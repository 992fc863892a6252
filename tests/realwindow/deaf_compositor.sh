#!/usr/bin/env bash
# A Wayland socket that never answers does not keep the program from a working X server: one
# whose compositor accepts and never answers, and one whose queue of new clients is full. The
# window comes up on the X server within a few seconds each time.
source "$(dirname "$0")/lib.sh"
start_xvfb 800x600
mkdir -m 700 "$WORK/run"

for queue in answers-never full; do
    rm -f "$WORK/run/deaf" "$WORK/deaf-ready"
    /usr/bin/python3 - "$WORK/run/deaf" "$queue" "$WORK/deaf-ready" <<'PYTHON' &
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
    started=$(now_ms)
    launch -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$CONFIG" XDG_RUNTIME_DIR="$WORK/run" \
        WAYLAND_DISPLAY=deaf QT_LOGGING_RULES=farbwacht.display.info=true "$APP"
    wait_until 5 app_window_shown || fail "$queue: no window on the X server: $(cat "$WORK/app.log")"
    wait_for_region FFFFFF 0 50 800 550
    echo "$queue: the window on the X server $(($(now_ms) - started)) ms after the start"
    grep -q "platform xcb" "$WORK/app.log" || fail "$queue: $(cat "$WORK/app.log")"
    stop_app
done
echo "PASS: a deaf compositor keeps nobody from the X server"
