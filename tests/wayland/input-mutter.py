#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Input for mutter through its remote desktop D-Bus interface, as a remote
# desktop client gives it: a session of org.gnome.Mutter.RemoteDesktop whose
# keyboard and pointer are the seat's. Reads one command a line on standard
# input and answers "ok" once mutter has taken it (or "error ..."):
#
#   key CODE 1|0       a key (Linux input code) pressed or released
#
# No pointer: a session without a screen cast stream (PipeWire) moves the
# pointer only by relative steps, which did not land where asked.
import sys

import dbus

bus = dbus.SessionBus()
desktop = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
path = desktop.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                         "org.gnome.Mutter.RemoteDesktop.Session")
session.Start()
# mutter gives the seat a keyboard with the session's first key: a Shift
# gives it now, so that the program has one before the test's first key.
session.NotifyKeyboardKeycode(dbus.UInt32(42), True)
session.NotifyKeyboardKeycode(dbus.UInt32(42), False)
print("ready", flush=True)

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    try:
        if words[0] == "key":
            session.NotifyKeyboardKeycode(dbus.UInt32(int(words[1])), dbus.Boolean(words[2] == "1"))
        else:
            raise ValueError("unknown command " + words[0])
        print("ok", flush=True)
    except (dbus.DBusException, ValueError, IndexError) as error:
        print("error", error, flush=True)
session.Stop()
