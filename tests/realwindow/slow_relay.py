#!/usr/bin/python3
# A Wayland socket in front of a compositor that, while the file SLOW exists, hands each
# client what the compositor says DELAY seconds late (file descriptors and all), as a busy
# compositor would: every frame a client waits for comes late. Clients' requests go through
# at once. Touches READY once it listens.
#   slow_relay.py LISTEN TARGET DELAY SLOW READY
import os
import queue
import socket
import sys
import threading
import time

listen, target, delay, slow, ready = sys.argv[1], sys.argv[2], float(sys.argv[3]), *sys.argv[4:6]
MAX_FDS = 28  # libwayland's own limit for one message


def pump(source, sink, late):
    # Keeps the order: a sender takes the pieces as they fall due.
    pending = queue.Queue()

    def send():
        while True:
            due, data, fds = pending.get()
            if data is None:
                sink.shutdown(socket.SHUT_WR)
                return
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            sent = socket.send_fds(sink, [data], fds) if fds else 0
            sink.sendall(data[sent:])
            for fd in fds:
                os.close(fd)

    threading.Thread(target=send, daemon=True).start()
    try:
        while True:
            data, fds, _, _ = socket.recv_fds(source, 65536, MAX_FDS)
            if not data:
                break
            due = time.monotonic() + (delay if late and os.path.exists(slow) else 0)
            pending.put((due, data, fds))
    except OSError:
        pass
    pending.put((0, None, None))


server = socket.socket(socket.AF_UNIX)
server.bind(listen)
server.listen(16)
open(ready, "w").close()
while True:
    client, _ = server.accept()
    compositor = socket.socket(socket.AF_UNIX)
    compositor.connect(target)
    threading.Thread(target=pump, args=(client, compositor, False), daemon=True).start()
    threading.Thread(target=pump, args=(compositor, client, True), daemon=True).start()
