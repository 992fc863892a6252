#!/usr/bin/python3
# Takes the first free X display number from 50 on (its lock file made exclusively), makes
# the display's listening sockets, writes the number to NUMBER_FILE and runs the command with
# the sockets handed over (--xwayland-fd, --xwayland-display), as KWin takes them for its
# XWayland; left alone, KWin takes :0 whether it is free or not.
#   x_sockets.py NUMBER_FILE COMMAND...
import os
import socket
import sys

number_file, command = sys.argv[1], sys.argv[2:]
os.makedirs("/tmp/.X11-unix", exist_ok=True)
for number in range(50, 200):
    try:
        lock = os.open(f"/tmp/.X{number}-lock", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
    except FileExistsError:
        continue
    os.write(lock, b"%10d\n" % os.getpid())
    os.close(lock)
    break
else:
    sys.exit("x_sockets: no free X display number")
path = f"/tmp/.X11-unix/X{number}"
if os.path.exists(path):
    os.unlink(path)
fds = []
for address in (path, "\0" + path):
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(address)
    listener.listen(16)
    fd = listener.detach()
    os.set_inheritable(fd, True)
    fds += ["--xwayland-fd", str(fd)]
with open(number_file, "w") as f:
    f.write(f"{number}\n")
os.execvp(command[0], command + fds + ["--xwayland-display", f":{number}"])
