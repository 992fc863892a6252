#!/usr/bin/env bash
# A second instance stopped with SIGSTOP while it writes, and a process that keeps the
# writers' lock of the settings folder: the program still starts with its stored colour,
# answers the menu, keeps the new choice in memory, and stores it once the lock is free.
#   stopped_instance.sh FARBWACHT CHANGE_RUNNER
source "$(dirname "$0")/lib.sh"
RUNNER=$2
folder="$CONFIG/farbwacht"
mkdir -p "$folder"
printf '[Status]\nIndex=4\n' >"$INI"
printf '[Setup]\nMSTime=10\nCombo_Brek=3600\n' >"$folder/Duded.ini"

# The other instance runs a change at 10 ms and is stopped in the middle of it.
QT_QPA_PLATFORM=offscreen "$RUNNER" "$folder" >/dev/null 2>&1 &
runner=$!
PIDS+=("$runner")
index_changed() { ! grep -qxF "Index=4" "$INI"; }
wait_until 10 index_changed || fail "the other instance never wrote"
# The holder takes the lock between two of the other instance's writes and keeps it on its
# own descriptor until the test writes to its FIFO; the other instance, waiting for the lock
# with its next write, is stopped.
mkfifo "$WORK/release"
(exec 9>>"$folder/.writer-lock" && flock -x 9 && touch "$WORK/locked" &&
    exec cat "$WORK/release" >/dev/null) &
holder=$!
PIDS+=("$holder")
wait_until 5 test -e "$WORK/locked" || fail "the lock holder did not get the lock"
kill -STOP "$runner"
stored=$(grep -oE '^Index=[0-9]' "$INI" | cut -d= -f2)
declare -A colour=() stored_as=()
while read -r rgb number caption; do
    colour[$number]=$rgb
    stored_as[$caption]=$number
done < <("$TABLES" colours)
[ -n "${colour[$stored]:-}" ] || fail "the other instance stored Index=$stored"

start_xvfb 800x600
start=$(now_ms)
start_app
wait_for_region "${colour[$stored]}" 0 50 800 550
echo "stored colour on the screen $(($(now_ms) - start)) ms after the start"

# The colour may be on the screen before the program reads its input: the click waits until
# the position label follows the pointer, so a click that came too early cannot be taken for a
# window that does not answer.
events_handled xdotool mousemove 420 320
open_menu 400 300
menu_choose "Grundfarbe Rot"
wait_for_region FF0000 0 50 800 550
ini_has "Index=$stored" # the lock is still held

kill -KILL "$runner"
: >"$WORK/release" # the holder reads the end of the FIFO and ends, letting the lock go
wait_until 5 grep -qxF "Index=${stored_as[Grundfarbe Rot]}" "$INI" ||
    fail "the choice was not stored once the lock was free"

open_menu 400 300
menu_choose "Ende"
wait_for_exit
echo "PASS: a stopped instance and a held lock hold nothing up"
