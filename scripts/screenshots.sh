#!/usr/bin/env bash
# Renews the screenshots in docs/screenshots/ on Xvfb: the context menu over the white
# surface, the test picture with the resolution label, and the automatic-change dialog with
# its title bar, as a window manager (openbox) frames it.
#   bash scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests
# The program, the tests' reader of the screen's pixels and the program's menu table.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFARBWACHT_TESTS=ON -DFARBWACHT_BENCH=OFF \
    >/dev/null
cmake --build build/release -j"$(nproc)" --target farbwacht x_pixels program_tables \
    >/dev/null

source tests/realwindow/lib.sh build/release/farbwacht
out=docs/screenshots
mkdir -p "$out"
save() { # NAME CROP RESIZE
    convert "$WORK/shot.ppm" -crop "$2" +repage -resize "$3" -strip "PNG8:$out/$1.png"
}

start_xvfb 1024x768
openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)
wait_until 5 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
start_app
wait_for_region FFFFFF 0 50 1024 718
wait_for_region FFFFFF 16 12 32 32 # the icon has gone

xdotool mousemove 560 260 click 1
wait_for_change FFFFFF 560 260 60 60
xdotool key Down Down Down
sleep 0.3
shot
save menu 1024x768+0+0 640x480

xdotool key Escape
wait_for_region FFFFFF 0 50 1024 718
open_menu 560 260
menu_choose "Testbild"
wait_for_region C0C0C0 966 710 6 56
sleep 1.2 # the icon leaves after a second
xdotool mousemove 700 600
sleep 0.3
shot
save test-picture 1024x768+0+0 640x480

open_menu 300 500
menu_choose "Auto wechsel"
dialog=$(wait_for_window "Automatisches Umschalten")
sleep 0.3
import -frame -window "$dialog" "$WORK/shot.ppm"
save dialog "$(identify -format "%wx%h+0+0" "$WORK/shot.ppm")" 100%
xdotool key Tab Tab space

ls -l "$out"
