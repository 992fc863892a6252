#!/usr/bin/python3
# A Wayland socket in front of a compositor that changes what the compositor tells its
# clients, message by message (file descriptors go with the messages they came with):
#   --late SECONDS FILE   while FILE exists, what the compositor says reaches each client that
#                         much later, as from a busy compositor: every frame comes late
#   --hide INTERFACE      the global of that interface is never announced (repeatable)
#   --take-away INTERFACE FILE
#                         once FILE exists, the global is taken away (wl_registry.global_remove
#                         to every registry that was told of it)
# Clients' requests go through at once. Touches READY once it listens.
#   wayland_relay.py LISTEN TARGET READY [OPTION...]
import argparse
import os
import queue
import socket
import struct
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("listen")
parser.add_argument("target")
parser.add_argument("ready")
parser.add_argument("--late", nargs=2, metavar=("SECONDS", "FILE"))
parser.add_argument("--hide", action="append", default=[])
parser.add_argument("--take-away", nargs=2, metavar=("INTERFACE", "FILE"))
options = parser.parse_args()
MAX_FDS = 28  # libwayland's own limit for one message
DISPLAY_ID, GET_REGISTRY, GLOBAL, GLOBAL_REMOVE = 1, 1, 0, 1


def messages(sock):
    """Yields whole messages (object, opcode, bytes) with the descriptors that came along."""
    data, fds = b"", []
    while True:
        piece, more, _, _ = socket.recv_fds(sock, 65536, MAX_FDS)
        if not piece:
            return
        data += piece
        fds += more  # those that came with a part of a message go with the next whole one
        while len(data) >= 8:
            target, word = struct.unpack_from("<II", data)
            size = word >> 16
            if len(data) < size:
                break
            yield target, word & 0xFFFF, data[:size], fds
            fds = []
            data = data[size:]


def forward(sock, message, fds):
    """Sends one message with its descriptors, which are ours to close then."""
    sent = socket.send_fds(sock, [message], fds) if fds else 0
    sock.sendall(message[sent:])
    for fd in fds:
        os.close(fd)


def interface_of(message):
    length = struct.unpack_from("<I", message, 12)[0]
    return message[16:16 + length - 1].decode()


class Client:
    def __init__(self, client, compositor):
        self.client, self.compositor = client, compositor
        self.registries = set()
        self.taken = {}  # registry -> name of the global to take away
        self.outgoing = queue.Queue()
        threading.Thread(target=self.requests, daemon=True).start()
        threading.Thread(target=self.events, daemon=True).start()
        threading.Thread(target=self.send, daemon=True).start()

    def requests(self):
        try:
            for target, opcode, message, fds in messages(self.client):
                if target == DISPLAY_ID and opcode == GET_REGISTRY:
                    self.registries.add(struct.unpack_from("<I", message, 8)[0])
                forward(self.compositor, message, fds)
        except OSError:
            pass
        self.compositor.close()

    def events(self):
        try:
            for target, opcode, message, fds in messages(self.compositor):
                if target in self.registries and opcode == GLOBAL:
                    interface = interface_of(message)
                    if interface in options.hide:
                        continue
                    if options.take_away and interface == options.take_away[0]:
                        self.taken[target] = struct.unpack_from("<I", message, 8)[0]
                late = options.late and os.path.exists(options.late[1])
                due = time.monotonic() + (float(options.late[0]) if late else 0)
                self.outgoing.put((due, message, fds))
        except OSError:
            pass
        self.outgoing.put(None)

    def take_away(self):
        for registry, name in self.taken.items():
            self.outgoing.put((0, struct.pack("<III", registry, 12 << 16 | GLOBAL_REMOVE, name),
                               []))

    def send(self):
        try:
            while (item := self.outgoing.get()) is not None:
                due, message, fds = item
                if (wait := due - time.monotonic()) > 0:
                    time.sleep(wait)
                forward(self.client, message, fds)
        except OSError:
            pass
        self.client.close()


clients = []


def watch_take_away():
    while not os.path.exists(options.take_away[1]):
        time.sleep(0.05)
    for each in list(clients):
        each.take_away()


if options.take_away:
    threading.Thread(target=watch_take_away, daemon=True).start()
server = socket.socket(socket.AF_UNIX)
server.bind(options.listen)
server.listen(16)
open(options.ready, "w").close()
while True:
    accepted, _ = server.accept()
    upstream = socket.socket(socket.AF_UNIX)
    upstream.connect(options.target)
    clients.append(Client(accepted, upstream))
