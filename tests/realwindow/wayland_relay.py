#!/usr/bin/python3
# A Wayland socket in front of a compositor that changes what the compositor tells its
# clients, message by message (file descriptors go with the messages they came with):
#   --late SECONDS FILE   while FILE exists, what the compositor says reaches each client that
#                         much later, as from a busy compositor: every frame comes late
#   --hide INTERFACE      the global of that interface is never announced (repeatable)
#   --take-away INTERFACE FILE
#                         once FILE exists, the global is taken away (wl_registry.global_remove
#                         to every registry that was told of it)
#   --late-callbacks FRAME SYNC FILE
#                         while FILE exists, the answers to wl_surface.frame come FRAME seconds
#                         late (the compositor has not shown the last frame yet) and those to
#                         wl_display.sync SYNC seconds, everything else at once
#   --held-releases SECONDS FILE
#                         while FILE exists, wl_buffer.release is held back, as if the
#                         compositor still read the buffers it has done with; once FILE is
#                         gone, the releases of the buffers made before it came go at once,
#                         those of the buffers made while it existed SECONDS later (also when
#                         the compositor gives them back again meanwhile). Standard error says
#                         "holding releases" when FILE is seen, "held: release of a buffer
#                         made before|since" for each, and "released: the buffers made before"
#                         once those went
# Clients' requests go through at once. Touches READY once it listens.
#   wayland_relay.py LISTEN TARGET READY [OPTION...]
import argparse
import heapq
import itertools
import os
import socket
import struct
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("listen")
parser.add_argument("target")
parser.add_argument("ready")
parser.add_argument("--late", nargs=2, metavar=("SECONDS", "FILE"))
parser.add_argument("--hide", action="append", default=[])
parser.add_argument("--take-away", nargs=2, metavar=("INTERFACE", "FILE"))
parser.add_argument("--late-callbacks", nargs=3, metavar=("FRAME", "SYNC", "FILE"))
parser.add_argument("--held-releases", nargs=2, metavar=("SECONDS", "FILE"))
options = parser.parse_args()
MAX_FDS = 28  # libwayland's own limit for one message
DISPLAY_ID, SYNC, GET_REGISTRY, GLOBAL, GLOBAL_REMOVE, DELETE_ID = 1, 0, 1, 0, 1, 1
BIND, CREATE_SURFACE, FRAME, DONE = 0, 0, 3, 0
CREATE_POOL, CREATE_BUFFER, RELEASE = 0, 0, 0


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


def bound_id(message):
    """The new object of a wl_registry.bind: after the name, interface and version."""
    length = struct.unpack_from("<I", message, 12)[0]
    return struct.unpack_from("<I", message, 16 + (length + 3) // 4 * 4 + 4)[0]


def new_id(message):
    return struct.unpack_from("<I", message, 8)[0]


class Client:
    def __init__(self, client, compositor):
        self.client, self.compositor = client, compositor
        self.registries = set()
        self.taken = {}  # registry -> name of the global to take away
        self.compositors, self.surfaces = set(), set()
        self.shms, self.pools = set(), set()
        self.buffers = {}  # a buffer -> when the client made it
        self.releases = []  # (buffer, when made, message, fds) held back while the file exists
        self.callbacks = {}  # a frame's or a sync's callback -> how late its answer comes
        self.held = {}  # a callback or buffer whose answer is held back -> when it goes
        # What goes to the client: (due, order, message, fds), sent in order of due time.
        self.outgoing, self.order = [], itertools.count()
        self.last_due = 0.0
        self.ready = threading.Condition(threading.RLock())
        threading.Thread(target=self.requests, daemon=True).start()
        threading.Thread(target=self.events, daemon=True).start()
        threading.Thread(target=self.send, daemon=True).start()

    def requests(self):
        try:
            for target, opcode, message, fds in messages(self.client):
                if target == DISPLAY_ID and opcode == GET_REGISTRY:
                    self.registries.add(new_id(message))
                elif target in self.registries and opcode == BIND:
                    if interface_of(message) == "wl_compositor":
                        self.compositors.add(bound_id(message))
                    elif interface_of(message) == "wl_shm":
                        self.shms.add(bound_id(message))
                elif target in self.compositors and opcode == CREATE_SURFACE:
                    self.surfaces.add(new_id(message))
                elif target in self.shms and opcode == CREATE_POOL:
                    self.pools.add(new_id(message))
                elif target in self.pools and opcode == CREATE_BUFFER:
                    self.buffers[new_id(message)] = time.monotonic()
                elif options.late_callbacks and target in self.surfaces and opcode == FRAME:
                    self.callbacks[new_id(message)] = float(options.late_callbacks[0])
                elif options.late_callbacks and target == DISPLAY_ID and opcode == SYNC:
                    self.callbacks[new_id(message)] = float(options.late_callbacks[1])
                forward(self.compositor, message, fds)
        except OSError:
            pass
        self.compositor.close()

    def events(self):
        try:
            for target, opcode, message, fds in messages(self.compositor):
                if target == DISPLAY_ID and opcode == DELETE_ID:
                    # The id is free for the client's next object, of any interface.
                    self.pools.discard(new_id(message))
                    self.buffers.pop(new_id(message), None)
                if target in self.registries and opcode == GLOBAL:
                    interface = interface_of(message)
                    if interface in options.hide:
                        continue
                    if options.take_away and interface == options.take_away[0]:
                        self.taken[target] = struct.unpack_from("<I", message, 8)[0]
                if self.hold_release(target, opcode, message, fds):
                    continue
                late = options.late and os.path.exists(options.late[1])
                due = time.monotonic() + (float(options.late[0]) if late else 0)
                held = self.held_until(target, opcode, message, due)
                self.put(due if held is None else held, message, fds, in_order=held is None)
        except OSError:
            pass
        self.put(None, None, None)

    def held_until(self, target, opcode, message, due):
        """When a callback's answer held back goes, and the deletion of its id (or of a buffer's
        whose release is held) after it."""
        if target == DISPLAY_ID and opcode == DELETE_ID:
            deleted = new_id(message)
            self.callbacks.pop(deleted, None)
            return max(due, self.held.pop(deleted)) if deleted in self.held else None
        late = self.callbacks.get(target) if opcode == DONE else None
        if late is None or not os.path.exists(options.late_callbacks[2]):
            return None
        self.held[target] = due + late
        return due + late

    def hold_release(self, target, opcode, message, fds):
        """Holds a buffer's release back, and the deletion of its id with it, while the file
        exists; those of the buffers made while it existed go at their time after it went."""
        with self.ready:
            if target == DISPLAY_ID and opcode == DELETE_ID:
                buffer = new_id(message)
                made = next((made for held, made, _, _ in self.releases if held == buffer), None)
                if made is None:
                    return False  # held_until holds it where the release goes later
            elif target in self.buffers and opcode == RELEASE:
                buffer, made = target, self.buffers[target]
                deferred = holding_since <= made < hold_ended and time.monotonic() < since_go_at
                if not releases_held.is_set() and not deferred:
                    return False
                print("held: release of a buffer made",
                      "before" if made < holding_since else "since", file=sys.stderr, flush=True)
            else:
                return False
            if releases_held.is_set():
                self.releases.append((buffer, made, message, fds))
            else:
                self.held[buffer] = since_go_at
                self.put(since_go_at, message, fds, in_order=False)
            return True

    def let_releases_go(self):
        """The releases held back go: of buffers made before the hold now, the others later."""
        with self.ready:
            held, self.releases = self.releases, []
            now = time.monotonic()
            for buffer, made, message, fds in held:
                due = now
                if made >= holding_since:
                    due = self.held[buffer] = since_go_at  # a deletion still to come after it
                self.put(due, message, fds, in_order=False)
            self.put(now, "released: the buffers made before", [], in_order=False)

    def put(self, due, message, fds, in_order=True):
        """Queues a message; in order: after everything queued so far that was not held."""
        with self.ready:  # also taken by those that call it with it held
            if due is None:
                due = float("inf")  # the end goes after everything that is still due
            elif in_order:
                # In the order the compositor said it: nothing overtakes what came late.
                due = self.last_due = max(due, self.last_due)
            heapq.heappush(self.outgoing, (due, next(self.order), message, fds))
            self.ready.notify()

    def take_away(self):
        for registry, name in self.taken.items():
            self.put(time.monotonic(),
                     struct.pack("<III", registry, 12 << 16 | GLOBAL_REMOVE, name), [])

    def next_due(self):
        """The next message once it is due; a callback held back lets those after it pass."""
        with self.ready:
            while True:
                if self.outgoing:
                    wait = self.outgoing[0][0] - time.monotonic()
                    if wait <= 0 or self.outgoing[0][2] is None:
                        return heapq.heappop(self.outgoing)
                    self.ready.wait(wait)
                else:
                    self.ready.wait()

    def send(self):
        try:
            while (item := self.next_due())[2] is not None:
                if isinstance(item[2], str):  # a line to say once what came before it went
                    print(item[2], file=sys.stderr, flush=True)
                else:
                    forward(self.client, item[2], item[3])
        except OSError:
            pass
        self.client.close()


clients = []


def wait_for_file(path, present=True):
    """Returns once the file exists, or with present False once it has gone."""
    while os.path.exists(path) != present:
        time.sleep(0.01)


def watch_take_away():
    wait_for_file(options.take_away[1])
    for each in list(clients):
        each.take_away()


releases_held = threading.Event()
holding_since = hold_ended = 0.0  # when the file last came, and went
since_go_at = 0.0  # when the releases of the buffers made while it existed go


def watch_held_releases():
    global holding_since, hold_ended, since_go_at
    later, held = float(options.held_releases[0]), options.held_releases[1]
    while True:
        wait_for_file(held)
        holding_since, hold_ended, since_go_at = time.monotonic(), float("inf"), float("inf")
        releases_held.set()
        print("holding releases", file=sys.stderr, flush=True)
        wait_for_file(held, present=False)
        hold_ended = time.monotonic()
        since_go_at = hold_ended + later
        releases_held.clear()
        for each in list(clients):
            each.let_releases_go()


if options.take_away:
    threading.Thread(target=watch_take_away, daemon=True).start()
if options.held_releases:
    threading.Thread(target=watch_held_releases, daemon=True).start()
server = socket.socket(socket.AF_UNIX)
server.bind(options.listen)
server.listen(16)
open(options.ready, "w").close()
while True:
    accepted, _ = server.accept()
    upstream = socket.socket(socket.AF_UNIX)
    upstream.connect(options.target)
    clients.append(Client(accepted, upstream))
