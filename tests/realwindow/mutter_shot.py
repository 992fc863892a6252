#!/usr/bin/python3
# Writes one frame of Mutter's monitor as a binary PPM in the monitor's own pixels, without
# the cursor: org.gnome.Mutter.ScreenCast records it into a PipeWire stream, which gstreamer's
# pipewiresrc reads as raw RGB rows.
#   mutter_shot.py OUT.ppm CONNECTOR WIDTH
import os
import subprocess
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
out, connector, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
bus = dbus.SessionBus()
service = "org.gnome.Mutter.ScreenCast"
casts = dbus.Interface(bus.get_object(service, "/org/gnome/Mutter/ScreenCast"), service)
session_path = casts.CreateSession(dbus.Dictionary({}, signature="sv"))
session = dbus.Interface(bus.get_object(service, session_path), service + ".Session")
stream = session.RecordMonitor(connector, dbus.Dictionary({"cursor-mode": dbus.UInt32(0)},
                                                          signature="sv"))
loop = GLib.MainLoop()
nodes = []


def added(node):
    nodes.append(int(node))
    loop.quit()


bus.add_signal_receiver(added, "PipeWireStreamAdded", service + ".Stream", path=stream)
session.Start()
GLib.timeout_add_seconds(10, loop.quit)
loop.run()
if not nodes:
    sys.exit("mutter_shot: no PipeWire stream")
grab = subprocess.run(["timeout", "20", "gst-launch-1.0", "-q", "pipewiresrc",
                       f"path={nodes[0]}", "always-copy=true", "num-buffers=1", "!",
                       "videoconvert", "!", "video/x-raw,format=RGB", "!",
                       "filesink", f"location={out}.raw"])
session.Stop()
if grab.returncode != 0:
    sys.exit(grab.returncode)
with open(out + ".raw", "rb") as raw:
    rgb = raw.read()
# Rows of three bytes a pixel, a width of whole four bytes (1920 here) without padding.
if not rgb or len(rgb) % (3 * width):
    sys.exit(f"mutter_shot: {len(rgb)} bytes are no frame {width} pixels wide")
with open(out + ".part", "wb") as ppm:
    ppm.write(b"P6\n%d %d\n255\n" % (width, len(rgb) // (3 * width)))
    ppm.write(rgb)
os.replace(out + ".part", out)
os.remove(out + ".raw")
