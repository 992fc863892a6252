#!/usr/bin/python3
# Writes KWin's output as a binary PPM in the output's own pixels, without the cursor, through
# org.kde.KWin.ScreenShot2 (KWin started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1). It
# stays running: each line read is the file to write, and each answer "ok" or "failed: why";
# a test polls many shots, and starting Python with D-Bus for each would cost more than the
# shot.
#   kwin_shot.py <<<OUT.ppm
import os
import sys

import dbus
from PIL import Image


def shoot(bus, path):
    screenshots = dbus.Interface(
        bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2", introspect=False),
        "org.kde.KWin.ScreenShot2")
    options = dbus.Dictionary({"native-resolution": True, "include-cursor": False},
                              signature="sv")
    read_end, write_end = os.pipe()
    try:
        try:
            meta = screenshots.CaptureActiveScreen(options, dbus.types.UnixFd(write_end))
        finally:
            os.close(write_end)
        data = bytearray()
        while chunk := os.read(read_end, 1 << 20):
            data += chunk
    finally:
        os.close(read_end)
    width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
    # QImage's RGB32 and ARGB32 formats (4 to 6) are BGRA in memory; the others here RGBA.
    raw = "BGRA" if int(meta["format"]) in (4, 5, 6) else "RGBA"
    image = Image.frombuffer("RGBA", (width, height), bytes(data), "raw", raw, stride, 1)
    image.convert("RGB").save(path + ".part", "PPM")
    os.replace(path + ".part", path)


# KWin's service may come up after this: it is looked up at each shot.
bus = dbus.SessionBus()
for request in sys.stdin:
    try:
        shoot(bus, request.rstrip("\n"))
        print("ok", flush=True)
    except Exception as error:  # the test waits and asks again, or fails saying why
        print(f"failed: {error}".replace("\n", " "), flush=True)
