#!/usr/bin/env bash
# Every way out keeps the last choice. On a disk whose every sync takes 2 s, "Grundfarbe
# Rot" is chosen and, while it waits for the disk, the program is sent SIGTERM (a session's
# logout), SIGHUP (a closed terminal) or SIGINT (Ctrl+C), or its X server is killed: the
# window goes at once, red is on the disk when the process has ended, nothing is left over
# beside the file, and a signal still shows in the exit status. A session manager's logout
# finds red on the disk the moment the program says it has saved. A standard error that
# nobody reads any more does not end it.
#   ways_out.sh FARBWACHT SLOW_DISK_SHIM
source "$(dirname "$0")/lib.sh"
SHIM=$2
SESSION_MANAGER_TOOL=${SESSION_MANAGER_TOOL:-$(dirname "$APP")/tests/session_manager}
[ -x "$SESSION_MANAGER_TOOL" ] || fail "no $SESSION_MANAGER_TOOL (the build needs libsm-dev)"
# The sanitizers' runtime must come first in a process; the shim only wraps.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
mkdir -p "$CONFIG/farbwacht"

# choose_red_on_a_slow_disk [NAME=VALUE]...: the program, on a disk whose every sync takes 2 s
# unless the variables say otherwise, with "Grundfarbe Rot" chosen.
choose_red_on_a_slow_disk() {
    printf '[Status]\nIndex=0\n' >"$INI"
    launch XDG_CONFIG_HOME="$CONFIG" QT_QPA_PLATFORM=xcb LD_PRELOAD="$SHIM" SLOW_SYNC_MS=2000 \
        "$@" "$APP"
    wait_for_region FFFFFF 0 50 800 550
    open_menu 400 300
    menu_choose "Grundfarbe Rot"
    wait_for_region FF0000 0 50 800 550
}

# ended_with STATUS WAY [SECONDS]: the program ends within that time (ten seconds unless given)
# with that exit status.
ended_with() {
    wait_for_exit "${3:-10}"
    local status=0
    wait "$APP_PID" || status=$?
    [ "$status" = "$1" ] || fail "$2: exit status $status, not $1"
}

kept_red() { # WAY STATUS EXPECTED-STATUS
    [ "$2" = "$3" ] || fail "$1: exit status $2, not $3"
    grep -qxF "Index=3" "$INI" || fail "$1: the choice is lost: $(cat "$INI")"
    local leftover
    leftover=$(find "$CONFIG/farbwacht" -name '*.new')
    [ -z "$leftover" ] || fail "$1: left behind: $leftover"
}

start_xvfb 800x600
for way in TERM HUP INT; do
    choose_red_on_a_slow_disk
    sent=$(now_ms)
    kill -s "$way" "$APP_PID"
    wait_until 3 app_window_gone || fail "SIG$way: the window stayed"
    gone_after=$(($(now_ms) - sent))
    wait_for_exit 30
    status=0
    wait "$APP_PID" || status=$?
    kept_red "SIG$way" "$status" $((128 + $(kill -l "$way")))
    echo "SIG$way: the window went after $gone_after ms, the process ended" \
        "$(($(now_ms) - sent)) ms after the signal with status $status"
done

# A logout through the session manager, on a disk whose syncs take 3 s: the manager may end
# the program without a word once it says it has saved, so red is on the disk by then; the
# window stays, as a logout may be cancelled; the manager's "die" then ends it.
mkfifo "$WORK/manager.in" "$WORK/manager.out"
"$SESSION_MANAGER_TOOL" "$WORK/session" <"$WORK/manager.in" >"$WORK/manager.out" &
PIDS+=("$!")
exec {MANAGER_IN}>"$WORK/manager.in" {MANAGER_OUT}<"$WORK/manager.out"
manager_says() { # WORD: the session manager's next line, within ten seconds
    local line
    read -r -t 10 line <&"$MANAGER_OUT" && [ "$line" = "$1" ] ||
        fail "logout: the session manager said \"${line:-nothing}\", not \"$1\""
}
wait_until 10 test -s "$WORK/session" || fail "the session manager did not start"
choose_red_on_a_slow_disk SLOW_SYNC_MS=3000 SESSION_MANAGER="$(cat "$WORK/session")"
manager_says registered
sent=$(now_ms)
echo logout >&"$MANAGER_IN"
manager_says saved
grep -qxF "Index=3" "$INI" || fail "logout: saved, but the choice is not on the disk: $(cat "$INI")"
saved_after=$(($(now_ms) - sent))
app_window_shown || fail "logout: the window went before the session ended"
echo die >&"$MANAGER_IN"
ended_with 0 "the session manager's die"
kept_red "logout" 0 0
exec {MANAGER_IN}>&- {MANAGER_OUT}<&-
echo "logout: saved $saved_after ms after the manager asked, with red on the disk; ended at its die"

# A signal while the start waits for the first read of a disk that takes 8 s to open the
# settings: the process ends at once, before it shows, and writes nothing.
printf '[Status]\nIndex=4\n' >"$INI"
rm -f "$WORK/opening"
launch XDG_CONFIG_HOME="$CONFIG" QT_QPA_PLATFORM=xcb LD_PRELOAD="$SHIM" SLOW_OPEN_MS=8000 \
    SLOW_OPEN_SUFFIX=/Farbwacht.ini \
    OPEN_MARK="$WORK/opening" "$APP"
wait_until 10 test -e "$WORK/opening" || fail "the program did not begin to read its settings"
sent=$(now_ms)
kill -s TERM "$APP_PID"
ended_with 143 "SIGTERM during the first read" 3
app_window_gone || fail "SIGTERM during the first read: a window showed"
grep -qxF "Index=4" "$INI" && [ "$(find "$CONFIG/farbwacht" -newer "$WORK/app.log" -type f)" = "" ] ||
    fail "SIGTERM during the first read: something was written"
echo "SIGTERM during the first read: the process ended $(($(now_ms) - sent)) ms later"

# A second ending signal, of another kind than the first, ends the process at once, where the
# first waits for a disk that takes a minute.
choose_red_on_a_slow_disk SLOW_SYNC_MS=60000
kill -s TERM "$APP_PID"
wait_until 3 app_window_gone || fail "SIGTERM: the window stayed"
sent=$(now_ms)
kill -s INT "$APP_PID"
ended_with 130 "SIGINT after SIGTERM"
echo "SIGINT after SIGTERM: the process ended $(($(now_ms) - sent)) ms after the second signal"
rm -f "$CONFIG"/farbwacht/*.new # what the disk was still writing when the user insisted

# Standard error is a pipe whose reader has gone: Qt's warning at start (no XDG_RUNTIME_DIR)
# and the store's line about a failed sync cannot be written. They are dropped; the program
# shows, keeps the choice and ends by the signal, not by SIGPIPE.
exec {gone}> >(:)
wait $! # the reader has ended
printf '[Status]\nIndex=0\n' >"$INI"
: >"$WORK/app.log"
env -u XDG_RUNTIME_DIR XDG_CONFIG_HOME="$CONFIG" QT_QPA_PLATFORM=xcb LD_PRELOAD="$SHIM" \
    FAIL_SYNCS=1 "$APP" >"$WORK/app.log" 2>&"$gone" &
APP_PID=$!
PIDS+=("$APP_PID")
exec {gone}>&-
wait_for_region FFFFFF 0 50 800 550
open_menu 400 300
menu_choose "Grundfarbe Rot"
wait_for_region FF0000 0 50 800 550
wait_until 10 grep -qxF "Index=3" "$INI" || fail "closed stderr: the choice was not stored"
kill -s TERM "$APP_PID"
wait_for_exit 30
status=0
wait "$APP_PID" || status=$?
kept_red "closed stderr" "$status" 143
echo "closed stderr: the program ran on, stored the choice and ended by the signal"

# The X server goes: Qt ends the process from inside its event loop.
xvfb_pid=${PIDS[0]}
choose_red_on_a_slow_disk
killed=$(now_ms)
kill -KILL "$xvfb_pid"
wait_for_exit 30
status=0
wait "$APP_PID" || status=$?
kept_red "X server killed" "$status" 1 # Qt's own status for a lost display
echo "X server killed: the process ended $(($(now_ms) - killed)) ms later"
echo "PASS: every way out keeps the last choice"
