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
Prints how many buffers were shown and taken away; exits 1 with the fault otherwise."""
import re
import sys

# An object is "wl_surface@12" (libwayland 1.21, Debian 12) or "wl_surface#12" (1.22 on).
REQUEST = re.compile(r"-> (\w+)[@#](\d+)\.(\w+)\((.*)\)\s*$")
SUBSURFACE = re.compile(r"new id wl_subsurface[@#]\d+, wl_surface[@#](\d+), wl_surface[@#]\d+")


def main(path):
    ours = {}  # surface id -> its state, while it lives
    shown = taken = 0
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
                if state["pending"] == "buffer":
                    if not state["damaged"]:
                        print(f"line {number}: the picture's surface committed a new buffer "
                              "without damage")
                        return 1
                    state["holds"] = True
                    shown += 1
                elif state["pending"] == "nil":
                    if state["holds"]:
                        taken += 1
                    state["holds"] = False
                state["pending"] = None
            elif name == "destroy":
                del ours[oid]
    if shown == 0:
        print("the picture never showed on a surface of its own")
        return 1
    holding = [oid for oid, state in ours.items() if state["holds"]]
    if holding:
        print(f"below the plain colour the picture's surface still holds its buffer "
              f"(wl_surface@{holding[0]})")
        return 1
    print(f"{shown} buffers shown with damage, {taken} taken away")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
