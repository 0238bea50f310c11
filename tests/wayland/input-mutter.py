#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Input for mutter through its remote desktop D-Bus interface, as a remote
# desktop client gives it: a session of org.gnome.Mutter.RemoteDesktop whose
# keyboard and pointer are the seat's. Reads one command a line on standard
# input and answers "ok" once mutter has taken it (or "error ..."):
#
#   key CODE 1|0       a key (Linux input code) pressed or released
#   button CODE 1|0    a pointer button (Linux input code, 272 the left one)
#   move X Y           the pointer to a point of the screen
#
# A session without a screen cast moves the pointer only by steps: "move"
# first pushes it against the screen's top-left corner, then steps to the
# point (virtual devices have no pointer acceleration).
import sys

import dbus

bus = dbus.SessionBus()
desktop = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
path = desktop.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                         "org.gnome.Mutter.RemoteDesktop.Session")
session.Start()
# mutter gives the seat a keyboard and a pointer with the session's first
# key and first motion: a Shift and a motion by nothing give them now, so
# that the program has both before the test's first key.
session.NotifyKeyboardKeycode(dbus.UInt32(42), True)
session.NotifyKeyboardKeycode(dbus.UInt32(42), False)
session.NotifyPointerMotionRelative(dbus.Double(0), dbus.Double(0))
print("ready", flush=True)

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    try:
        if words[0] == "key":
            session.NotifyKeyboardKeycode(dbus.UInt32(int(words[1])), dbus.Boolean(words[2] == "1"))
        elif words[0] == "button":
            session.NotifyPointerButton(dbus.Int32(int(words[1])), dbus.Boolean(words[2] == "1"))
        elif words[0] == "move":
            session.NotifyPointerMotionRelative(dbus.Double(-100000), dbus.Double(-100000))
            session.NotifyPointerMotionRelative(dbus.Double(float(words[1])), dbus.Double(float(words[2])))
        else:
            raise ValueError("unknown command " + words[0])
        print("ok", flush=True)
    except (dbus.DBusException, ValueError, IndexError) as error:
        print("error", error, flush=True)
session.Stop()
