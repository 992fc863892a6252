#!/usr/bin/env bash
# Kills a running automatic change at 10 ms with SIGKILL at random moments, against a real
# settings folder, and checks after every kill that both INI files parse, that "Index" holds
# one of the program's stored choices, and that every other key written before still holds
# its value. With the slow-disk shim, a tenth as many kills more on a network disk whose first
# three closes of a new file fail after half the file got there (as NFS reports a failed
# write-back).
#   kill_mid_write.sh CHANGE_RUNNER [KILLS [SLOW_DISK_SHIM]]
set -euo pipefail
runner=$1
kills=${2:-200}
shim=${3:-}
# The numbers "Index" may keep, from the program's own table (tests/helpers/program_tables.cpp).
choices=$("${TABLES:-$(dirname "$runner")/../program_tables}" choices | tr '\n' ' ')
work=$(mktemp -d "${TMPDIR:-/var/tmp}/farbwacht-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder="$work/farbwacht"
mkdir -p "$folder"
printf '[Color]\nColor=123\n\n[Status]\nBildpunktanzeige=False\nIndex=0\n' >"$folder/Farbwacht.ini"
printf '[Setup]\nCombo_Brek=3600\nGo=False\nMSTime=10\n' >"$folder/Duded.ini"

fail() {
    echo "FAIL after kill $1: $2" >&2
    for f in "$folder"/*; do echo "--- $f" >&2; cat "$f" >&2 || true; done
    exit 1
}

# check: every line of both files is a section header or a key=value line, "Index" holds one
# of the stored choices, and every key written before holds its value; prints the index, or
# what is wrong. One program for all of it: a kill is cheap, and a dozen programs started to
# look at each would cost more than the program killed.
check() {
    awk -v choices="$choices" '
        BEGIN { split(choices, listed, " "); for (i in listed) choice[listed[i]] = 1 }
        FNR == 1 { file = FILENAME ~ /Duded/ ? "Duded" : "Farbwacht"; section = "" }
        /^\[[^]]*\]$/ { section = substr($0, 2, length($0) - 2); next }
        /^$/ { next }
        /^[^=]+=/ {
            key[file ":" section "/" $0] = 1
            if (file == "Farbwacht" && section == "Status" && /^Index=/) { n++; value = substr($0, 7) }
            next
        }
        { bad = "BAD LINE in " FILENAME ": " $0; exit }
        END {
            if (bad) { print bad; exit 1 }
            split("Farbwacht:Color/Color=123 Farbwacht:Status/Bildpunktanzeige=False " \
                  "Duded:Setup/MSTime=10 Duded:Setup/Combo_Brek=3600", kept, " ")
            for (i in kept) if (!(kept[i] in key)) { print "lost " kept[i]; exit 1 }
            # "Go" is the one key the program itself rewrites at each start of a change.
            if (!("Duded:Setup/Go=True" in key) && !("Duded:Setup/Go=False" in key)) {
                print "Go is lost"; exit 1
            }
            if (n != 1 || !(value in choice)) { print "Index is \"" value "\" (" n " lines)"; exit 1 }
            print value
        }' "$folder/Farbwacht.ini" "$folder/Duded.ini"
}

# An empty pipe that nobody writes: reading it with a timeout is the shell's own short sleep.
mkfifo "$work/never"
exec 3<>"$work/never"

# stored_index: the "Index" the file holds now, read by the shell itself (no program started),
# in STORED_INDEX; a file being replaced is read whole, the old one or the new.
stored_index() {
    local line
    STORED_INDEX=
    while IFS= read -r line; do
        [[ $line == Index=* ]] && STORED_INDEX=${line#Index=}
    done <"$folder/Farbwacht.ini" || true
}

# run_and_kill N [ENV...]: starts the change with the environment given and kills it.
run_and_kill() {
    local n=$1 before
    shift
    stored_index
    before=$STORED_INDEX
    env "$@" QT_QPA_PLATFORM=offscreen "$runner" "$folder" >/dev/null 2>&1 &
    pid=$!
    # One kill in five lands anywhere in the start; the others while the change writes, once
    # it has stored a colour other than the last run's, however long the start and the ticks
    # take in this build on a busy machine.
    if ((n % 5)); then
        # Asked and waited for by the shell itself, not by programs started every 5 ms.
        end=$((SECONDS + 10))
        while [ "$SECONDS" -lt "$end" ] && stored_index && [ "$STORED_INDEX" = "$before" ]; do
            read -rt 0.005 -u 3 || true
        done
    fi
    printf -v pause '0.%03d' $((RANDOM % 100))
    read -rt "$pause" -u 3 || true
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true

    for name in Farbwacht Duded; do
        [ -f "$folder/$name.ini" ] || fail "$phase$n" "$name.ini is gone"
    done
    index=$(check) || fail "$phase$n" "$index"
}

phase=
last_index=0
changed=0
for ((n = 1; n <= kills; n++)); do
    run_and_kill "$n"
    [ "$index" != "$last_index" ] && changed=$((changed + 1))
    last_index=$index
done
# The change really ran between the kills, after stale lock files too.
((changed > kills / 2)) || fail "$kills" "Index changed only $changed times"
failed_closes=0
if [ -n "$shim" ]; then
    # The sanitizers' runtime must come first in a process; the shim only wraps.
    phase="failed closes, "
    for ((n = 1; n <= kills / 10; n++)); do
        run_and_kill "$n" LD_PRELOAD="$shim" FAIL_CLOSES=3 \
            ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
    done
    failed_closes=$((kills / 10))
fi
echo "PASS: $kills kills, every file whole; Index changed between $changed of them;" \
    "$failed_closes more after failed closes, every file whole"
