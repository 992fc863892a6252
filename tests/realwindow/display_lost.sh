#!/usr/bin/env bash
# The X server goes away while a 10 ms automatic change writes the settings: the program
# ends on its own within seconds, without spinning, and leaves whole settings files.
source "$(dirname "$0")/lib.sh"

mkdir -p "$CONFIG/farbwacht"
printf '[Setup]\nMSTime=10\nCombo_Brek=60\n' >"$CONFIG/farbwacht/Duded.ini"
start_xvfb 640x480
xvfb_pid=${PIDS[0]}
start_app
wait_for_region FFFFFF 0 50 640 430

start_change 200 150
wait_until 5 grep -qE '^Index=[1-5]$' "$INI" || fail "the change did not start"

kill -KILL "$xvfb_pid"
if ! wait_until 5 app_ended; then
    cpu=$(awk '{print $14 + $15}' "/proc/$APP_PID/stat")
    fail "the program still runs 5 s after the display went away (CPU ticks: $cpu)"
fi

for file in "$CONFIG/farbwacht/Farbwacht.ini" "$CONFIG/farbwacht/Duded.ini"; do
    awk '/^\[[^]]*\]$/ || /^$/ || /^[^=]+=/ { next } { exit 1 }' "$file" ||
        fail "$file is damaged: $(cat "$file")"
done
grep -qxF -f <("$TABLES" choices | sed 's/^/Index=/') "$INI" || fail "Index is damaged"
grep -qx 'MSTime=10' "$CONFIG/farbwacht/Duded.ini" || fail "MSTime is lost"
echo "PASS: the program ended when the display went away; the settings are whole"
