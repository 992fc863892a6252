#!/usr/bin/python3
# Sets the scale of Mutter's first monitor for this session (org.gnome.Mutter.DisplayConfig,
# a temporary configuration), to the offered scale nearest the one asked for, turned by
# TRANSFORM (wl_output's numbers: 1 is 90 degrees); prints the scale.
#   mutter_scale.py SCALE [TRANSFORM]
import sys

import dbus

bus = dbus.SessionBus()
service = "org.gnome.Mutter.DisplayConfig"
config = dbus.Interface(bus.get_object(service, "/org/gnome/Mutter/DisplayConfig"), service)
serial, monitors, _, _ = config.GetCurrentState()
(connector, *_), modes, _ = monitors[0]
mode = next(m for m in modes if m[6].get("is-current"))
scale = min(mode[5], key=lambda offered: abs(float(offered) - float(sys.argv[1])))
transform = int(sys.argv[2]) if len(sys.argv) > 2 else 0
logical = [dbus.Struct((dbus.Int32(0), dbus.Int32(0), dbus.Double(scale), dbus.UInt32(transform),
                        True,
                        [dbus.Struct((connector, mode[0], dbus.Dictionary({}, signature="sv")))]))]
config.ApplyMonitorsConfig(serial, dbus.UInt32(1),
                           dbus.Array(logical, signature="(iiduba(ssa{sv}))"),
                           dbus.Dictionary({}, signature="sv"))
print(float(scale))
