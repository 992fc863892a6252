#!/usr/bin/env bash
# A slow disk costs no stored choice. A disk that takes 3 s to wake at the first open of each
# settings file, or whose first two reads fail: the stored red is what the window shows, and
# the file keeps it. A disk whose every sync takes a second: "Ende" right after two choices
# takes the window away at once, and the process ends once the last choice is on the disk,
# leaving no temporary file.
#   slow_disk.sh FARBWACHT SLOW_DISK_SHIM
source "$(dirname "$0")/lib.sh"
SHIM=$2
# The sanitizers' runtime must come first in a process; the shim only wraps.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
mkdir -p "$CONFIG/farbwacht"
printf '[Status]\nIndex=3\n' >"$INI"
start_xvfb 800x600

LD_PRELOAD=$SHIM SLOW_OPEN_MS=3000 SLOW_OPEN_FIRST=1 start_app
# A start takes seconds on a busy machine, the more so in the sanitizer build; the disk adds 3.
wait_until 30 app_window_shown || fail "no window within 30 s of a start on a disk that wakes in 3 s"
wait_for_region FF0000 0 50 800 550
ini_has "Index=3"
open_menu 400 300
menu_choose "Ende"
wait_for_exit
ini_has "Index=3"

# A network home that hiccups at login: the first two reads fail. The stored red is what the
# window shows, and the file keeps it.
LD_PRELOAD=$SHIM FAIL_READ_OPENS=2 start_app
wait_for_region FF0000 0 50 800 550
ini_has "Index=3"
grep -q "cannot read .*Farbwacht.ini (open: Input/output error)" "$WORK/app.log" ||
    fail "the failed read was not said"
stop_app
ini_has "Index=3"

LD_PRELOAD=$SHIM SLOW_SYNC_MS=1000 start_app
wait_for_region FF0000 0 50 800 550
open_menu 400 300
menu_choose "Grundfarbe Rot" # again: nothing to write
open_menu 400 300
menu_choose "Grundfarbe Blau" # written, two syncs of a second each
wait_for_region 0000FF 0 50 800 550
open_menu 400 300
menu_choose "Ende"
ended_at=$(now_ms)
# At once for a person; a busy machine may take a moment longer to handle the keys.
wait_until 3 app_window_gone || fail "the window stayed after \"Ende\""
gone_after=$(($(now_ms) - ended_at))
wait_for_exit 20
echo "the window went $gone_after ms and the process ended $(($(now_ms) - ended_at)) ms" \
    "after \"Ende\""
ini_has "Index=4"
leftover=$(find "$CONFIG/farbwacht" -name '*.new')
[ -z "$leftover" ] || fail "left behind: $leftover"
echo "PASS: a slow disk costs no stored choice"
