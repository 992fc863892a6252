#!/usr/bin/env python3
"""Reads a Wayland client's protocol trace (WAYLAND_DEBUG=client on its standard error) and
checks what the test picture's own surface was sent, which no screenshot shows: a compositor
that repaints only what is damaged keeps the old picture after a commit without damage, and a
surface that keeps its buffer below a plain colour keeps an output-sized buffer mapped.
The picture's surfaces are those that become subsurfaces. Checked:
- each new buffer attached is damaged before the commit that shows it;
- at the end of the trace, when the window shows a plain colour, none holds a buffer;
- at least one showed one, so that the check saw the route at all.
    surface_trace.py TRACE
Prints how many buffers were shown and taken away; exits 1 with the fault otherwise.
    surface_trace.py --first-shown TRACE
Prints when the first buffer was shown, by the trace's clock (the real-time clock's
microseconds kept in 32 bits, as milliseconds); exits 1 where none was."""
import re
import sys

# An object is "wl_surface@12" (libwayland 1.21, Debian 12) or "wl_surface#12" (1.22 on).
REQUEST = re.compile(r"-> (\w+)[@#](\d+)\.(\w+)\((.*)\)\s*$")
SUBSURFACE = re.compile(r"new id wl_subsurface[@#]\d+, wl_surface[@#](\d+), wl_surface[@#]\d+")
STAMP = re.compile(r"\[ *(\d+)\.(\d+)\]")


class Fault(Exception):
    pass


def commits(path):
    """Each commit of a picture's surface that shows a buffer or takes one away, as
    (milliseconds, surface, "shown" or "taken"), and the surfaces that still hold one at the
    end, as a final (None, surfaces, "holding")."""
    ours = {}  # surface id -> its state, while it lives
    with open(path, errors="replace") as trace:
        for number, line in enumerate(trace, 1):
            request = REQUEST.search(line)
            if not request:
                continue
            kind, oid, name, args = request.groups()
            if kind == "wl_subcompositor" and name == "get_subsurface":
                surface = SUBSURFACE.search(args)
                if surface:
                    ours[surface.group(1)] = {"pending": None, "damaged": False, "holds": False}
                continue
            if kind != "wl_surface" or oid not in ours:
                continue
            state = ours[oid]
            if name == "attach":
                state["pending"] = "nil" if args.startswith("nil") else "buffer"
                state["damaged"] = False
            elif name in ("damage", "damage_buffer"):
                state["damaged"] = True
            elif name == "commit":
                stamp = STAMP.match(line)
                at = int(stamp.group(1)) + int(stamp.group(2)) / 1000 if stamp else None
                if state["pending"] == "buffer":
                    if not state["damaged"]:
                        raise Fault(f"line {number}: the picture's surface committed a new "
                                    "buffer without damage")
                    state["holds"] = True
                    yield at, oid, "shown"
                elif state["pending"] == "nil" and state["holds"]:
                    state["holds"] = False
                    yield at, oid, "taken"
                state["pending"] = None
            elif name == "destroy":
                del ours[oid]
    yield None, [oid for oid, state in ours.items() if state["holds"]], "holding"


def check(path):
    shown = taken = 0
    for _, what, event in commits(path):
        if event == "shown":
            shown += 1
        elif event == "taken":
            taken += 1
        elif what:
            raise Fault("below the plain colour the picture's surface still holds its buffer "
                        f"(wl_surface@{what[0]})")
    if shown == 0:
        raise Fault("the picture never showed on a surface of its own")
    return f"{shown} buffers shown with damage, {taken} taken away"


def first_shown(path):
    for at, _, event in commits(path):
        if event == "shown":
            return f"{at:.3f}"
    raise Fault("the picture's own surface committed no buffer")


def main(args):
    if len(args) == 2 and args[0] == "--first-shown":
        work, path = first_shown, args[1]
    elif len(args) == 1:
        work, path = check, args[0]
    else:
        sys.exit(__doc__)
    try:
        print(work(path))
    except Fault as fault:
        print(fault)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
