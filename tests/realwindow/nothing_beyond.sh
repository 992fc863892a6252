#!/usr/bin/env bash
# A traced session through every menu entry and dialog: the program writes nothing outside
# its settings folder, reads nothing beyond that folder, its own binary, system libraries,
# fonts, icons and Qt's and the X server's configuration, opens no network socket other
# than its display connection (and the desktop's accessibility bus, where one exists), and
# runs no other program.
source "$(dirname "$0")/lib.sh"

start_xvfb 800x600
mkdir -p "$WORK/home" "$WORK/runtime"
chmod 700 "$WORK/runtime"
trace="$WORK/trace"
# LeakSanitizer cannot work under ptrace; the sanitizer build checks leaks in other tests.
# No session bus is named and the runtime folder has none: the program starts none of its own
# (libdbus would run dbus-launch --autolaunch for the X display, and where dbus-x11 is
# installed leave a daemon behind, which would keep strace -f waiting).
launch -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$WORK/home" XDG_CONFIG_HOME="$CONFIG" \
    XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS=detect_leaks=0 \
    strace -f -qq -e trace=%file,%network -o "$trace" "$APP"
wait_for_region FFFFFF 0 50 800 550

menu() { # CAPTION: the entry chosen from the menu
    open_menu 300 200
    menu_choose "$1"
}
modal_open() { # a window with this title has opened and has the keyboard
    wait_for_focus "$(wait_for_window "$1")"
}
dismiss() { # TITLE KEY: presses the key until the window has gone; the traced sanitizer
            # build can be slow to take the keyboard
    local end=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$end" ]; do
        xdotool key "$2"
        wait_until 1 window_gone "$1" && return 0
    done
    fail "the window \"$1\" stays open"
}
modal_closed() { # and has gone again
    wait_until 10 window_gone "$1" || fail "the window \"$1\" stays open"
}

menu "Grundfarbe Rot"
wait_for_region FF0000 0 50 800 550
menu "andere Farbe" # the chooser, left with Escape
modal_open "Farbauswahl|Select Colo"
dismiss "Farbauswahl|Select Colo" Escape
menu "Testbild"
wait_for_change FF0000 0 50 800 550
menu "Bildpunktanzeige" # the display off
xdotool mousemove 400 400
menu "Auto wechsel" # left with Abbruch
modal_open "Automatisches Umschalten"
xdotool key Tab Tab space
modal_closed "Automatisches Umschalten"
menu "Copyright" # closed with Return
modal_open "^Copyright$"
dismiss "^Copyright$" Return
menu "Ende"
wait_for_exit 30 # slower under strace, the more so in the sanitizer build

python3 - "$trace" "$CONFIG/farbwacht" "$(readlink -f "$APP")" "$WORK/home" <<'PY'
import re, sys
trace, folder, binary, home = sys.argv[1:]
readable = (folder, binary, "/lib/", "/usr/lib/", "/etc/ld.so.cache", "/usr/share/fonts",
            "/usr/local/share/fonts",
            "/usr/share/fontconfig/", "/etc/fonts/", "/var/cache/fontconfig/",
            "/usr/share/icons/", "/usr/share/X11/", "/usr/share/qt6/", "/usr/share/locale/",
            "/usr/lib/locale/", "/etc/localtime", "/etc/xdg/", "/proc/", "/sys/", "/dev/",
            "/var/lib/dbus/machine-id", "/etc/machine-id", "/usr/share/mime/",
            home + "/.Xauthority", home + "/.icons", home + "/.cache/fontconfig",
            home + "/.fonts", home + "/.local/share/fonts", home + "/.local/share/icons",
            home + "/.Xdefaults", home + "/.Xresources", "/usr/share/themes/")
writable = (folder, "/dev/null")
problems = []
path_call = re.compile(r'^\d+\s+(\w+)\((?:AT_FDCWD, |\d+, )?"([^"]*)"(.*)\) = (-?\d+)')
for line in open(trace):
    if line.startswith(("---", "+++")) or "<unfinished" in line or "resumed>" in line:
        continue
    if re.search(r"socket\((?!AF_UNIX)", line) and " = -1" not in line:
        problems.append("network socket: " + line.strip())
    m = re.search(r'connect\(\d+, \{sa_family=AF_UNIX, sun_path=@?"([^"]*)"', line)
    if m and not (m.group(1).startswith("/tmp/.X11-unix/") or m.group(1).endswith("/bus")
                  or "dbus" in m.group(1) or "at-spi" in m.group(1)):
        problems.append("connects to: " + m.group(1))
    m = path_call.match(line)
    if m and m.group(1) == "execve" and m.group(2) != binary:
        problems.append("runs " + m.group(2))  # tried or not, as dbus-launch where it is absent
    if not m or int(m.group(4)) < 0:
        continue  # only what succeeded was read or written
    call, path, rest = m.group(1), m.group(2), m.group(3)
    writes = (call in ("rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir",
                       "mkdirat", "creat", "link", "symlink", "truncate")
              or (call in ("open", "openat") and re.search(r"O_WRONLY|O_RDWR|O_CREAT|O_TMPFILE", rest)))
    # Making the settings folder makes the folders above it where they are missing.
    making_folder = call in ("mkdir", "mkdirat") and folder.startswith(path.rstrip("/") + "/")
    if writes and not path.startswith(writable) and not making_folder:
        problems.append(f"writes {path} ({call})")
    elif call in ("open", "openat") and not path.startswith(readable):
        problems.append(f"reads {path}")
for p in sorted(set(problems)):
    print("FAIL:", p)
sys.exit(1 if problems else 0)
PY
echo "PASS: nothing opened beyond the program's job"
