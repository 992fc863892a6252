#!/usr/bin/env bash
# A long automatic change at 10 ms on Xvfb: prints the resident memory once a minute and
# the growth from the first minute to the last. Not part of the test command.
#   bash tests/reliability/rss_soak.sh build/tests/change_runner [MINUTES]
set -euo pipefail
runner=$1
minutes=${2:-10}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir -p "$work/farbwacht"
printf '[Setup]\nMSTime=10\nCombo_Brek=3600\n' >"$work/farbwacht/Duded.ini"

Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
end=$((SECONDS + 30))
while [ ! -s "$work/display" ] && [ "$SECONDS" -lt "$end" ]; do sleep 0.05; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb "$runner" "$work/farbwacht" \
    >/dev/null 2>&1 &
pid=$!
pids+=("$pid")

rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
echo "minute  VmRSS kB  ticks written"
first=
for ((m = 1; m <= minutes; m++)); do
    sleep 60
    kb=$(rss)
    [ -n "$first" ] || first=$kb
    printf '%6d  %8d  %s\n' "$m" "$kb" "$(grep -o 'Index=.' "$work/farbwacht/Farbwacht.ini")"
done
echo "growth from minute 1 to minute $minutes: $((kb - first)) kB"
