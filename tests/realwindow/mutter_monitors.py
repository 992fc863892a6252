#!/usr/bin/python3
# Lays Mutter's monitors out for this session (org.gnome.Mutter.DisplayConfig, a temporary
# configuration): those named, left to right in their current modes (a monitor switched off
# in its preferred one), the first primary, each at the offered scale nearest the one asked
# for and turned by TRANSFORM (wl_output's numbers: 1 is 90 degrees; 0 unless given); the
# others switched off. Prints the scales taken.
#   mutter_monitors.py CONNECTOR=SCALE[@TRANSFORM]...
import sys

import dbus

bus = dbus.SessionBus()
service = "org.gnome.Mutter.DisplayConfig"
config = dbus.Interface(bus.get_object(service, "/org/gnome/Mutter/DisplayConfig"), service)
serial, monitors, _, _ = config.GetCurrentState()
modes = {connector: max(monitor_modes,
                        key=lambda m: (bool(m[6].get("is-current")), bool(m[6].get("is-preferred"))))
         for (connector, *_), monitor_modes, _ in monitors}
logical, taken, x = [], [], 0
for each in sys.argv[1:]:
    connector, asked = each.split("=")
    asked, _, transform = asked.partition("@")
    mode = modes[connector]
    scale = min(mode[5], key=lambda offered: abs(float(offered) - float(asked)))
    logical.append(dbus.Struct((dbus.Int32(x), dbus.Int32(0), dbus.Double(scale),
                                dbus.UInt32(int(transform or 0)), not logical,
                                [dbus.Struct((connector, mode[0],
                                              dbus.Dictionary({}, signature="sv")))])))
    taken.append(str(float(scale)))
    turned = int(transform or 0) % 2
    x += round(mode[2 if turned else 1] / scale)
config.ApplyMonitorsConfig(serial, dbus.UInt32(1),
                           dbus.Array(logical, signature="(iiduba(ssa{sv}))"),
                           dbus.Dictionary({}, signature="sv"))
print(" ".join(taken))
