#!/usr/bin/env bash
# The automatic change in a real window: "Auto wechsel" through the menu, Start in the real
# dialog with its defaults (500 ms, 10 s); the screen then runs white, black, red, blue,
# green, ... and stops for good, keeping the last colour.
source "$(dirname "$0")/lib.sh"

start_xvfb 800x600
start_app
wait_for_region FFFFFF 0 50 800 550

start_change 300 200
started=$(now_ms)

# Every change goes to the next colour of the cycle: the fixed colours in menu order, as the
# program's table has them, each with the number "Index" keeps for it.
cycle=()
declare -A index_of=()
while read -r rgb number _; do
    cycle+=("$rgb")
    index_of[$rgb]=$number
done < <("$TABLES" colours)
next_of() {
    for i in "${!cycle[@]}"; do
        [ "${cycle[$i]}" = "$1" ] && echo "${cycle[$(((i + 1) % ${#cycle[@]}))]}" && return
    done
    echo "none"
}

# Sample the middle of the screen until the change has stopped for 2 seconds. The closing
# dialog may still be on the screen for the first samples: colours of no cycle before the
# first of the cycle are the dialog's, not the change's.
colours=()
last=
still_since=$(now_ms)
while :; do
    now=$(now_ms)
    colour=$(pixel 400 300)
    if [ "$colour" != "$last" ] && { ((${#colours[@]} > 0)) || [ "$(next_of "$colour")" != none ]; }; then
        colours+=("$colour")
        last=$colour
        still_since=$now
    fi
    if ((now - started > 14000)); then
        ((now - still_since > 2000)) && break
        fail "the change did not stop: ${colours[*]}"
    fi
done

# Each colour follows the one before it in the cycle; 10 s at 500 ms make about 20 of them.
for ((i = 1; i < ${#colours[@]}; i++)); do
    [ "${colours[$i]}" = "$(next_of "${colours[$((i - 1))]}")" ] ||
        fail "out of order at $i: ${colours[*]}"
done
((${#colours[@]} >= 15)) || fail "too few changes seen: ${colours[*]}"
((${#colours[@]} <= 23)) || fail "too many changes seen: ${colours[*]}"

# The last colour stays, and it is the stored choice.
wait_for_region "$last" 0 50 800 550
ini_has "Index=${index_of[$last]}"
grep -qxF "Go=True" "$CONFIG/farbwacht/Duded.ini" || fail "Go is not True after Start"
echo "automatic change, ${#colours[@]} colours: ${colours[*]}"

# A pace and a duration set by hand, which the lists do not hold, run as written: 2000 ms and
# 3 s give a tick at 2 s (white, as before) and the last one at 4 s (black); at the lists'
# 500 ms black would come after one second.
stop_app
printf '[Setup]\nMSTime=2000\nCombo_Brek=3\n' >"$CONFIG/farbwacht/Duded.ini"
printf '[Status]\nIndex=0\n' >"$INI"
start_app
wait_for_region FFFFFF 0 50 800 550
start_change 300 200
started=$(now_ms)
wait_until 10 region_is 000000 400 300 1 1 || fail "the hand-set change never came to black"
black_after=$(($(now_ms) - started))
((black_after >= 3500)) || fail "black after $black_after ms: the pace is not the 2000 ms written"
wait_until 5 grep -qxF "Index=${index_of[000000]}" "$INI" || fail "the last tick's black is not stored"
grep -qxF "MSTime=2000" "$CONFIG/farbwacht/Duded.ini" || fail "the hand-set pace was replaced"
echo "PASS: real window automatic change; hand-set 2000 ms: black after $black_after ms"
