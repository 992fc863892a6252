#!/usr/bin/python3
# Writes KWin's output as a PNG in the output's own pixels, without the cursor, through
# org.kde.KWin.ScreenShot2 (KWin started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1).
#   kwin_shot.py OUT.png
import os
import sys

import dbus
from PIL import Image

bus = dbus.SessionBus()
screenshots = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                             "org.kde.KWin.ScreenShot2")
options = dbus.Dictionary({"native-resolution": True, "include-cursor": False}, signature="sv")
read_end, write_end = os.pipe()
meta = screenshots.CaptureActiveScreen(options, dbus.types.UnixFd(write_end))
os.close(write_end)
data = bytearray()
while chunk := os.read(read_end, 1 << 20):
    data += chunk
width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
# QImage's RGB32 and ARGB32 formats (4 to 6) are BGRA in memory; the others here RGBA.
raw = "BGRA" if int(meta["format"]) in (4, 5, 6) else "RGBA"
image = Image.frombuffer("RGBA", (width, height), bytes(data), "raw", raw, stride, 1)
image.convert("RGB").save(sys.argv[1])
