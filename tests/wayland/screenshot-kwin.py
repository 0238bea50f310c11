#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# What KWin shows of an area of the screen, through its screenshot D-Bus
# interface (org.kde.KWin.ScreenShot2), without the pointer:
#
#   screenshot-kwin.py X Y WIDTH HEIGHT
#
# Writes one line "WIDTH HEIGHT STRIDE FORMAT" (FORMAT a QImage::Format
# number), then the pixels as KWin gave them.
import os
import sys

import dbus

x, y, width, height = (int(a) for a in sys.argv[1:5])
screenshot = dbus.Interface(dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                            "org.kde.KWin.ScreenShot2")
reading, writing = os.pipe()
found = screenshot.CaptureArea(dbus.Int32(x), dbus.Int32(y), dbus.UInt32(width), dbus.UInt32(height),
                               dbus.Dictionary({"include-cursor": False, "native-resolution": True}, signature="sv"),
                               dbus.types.UnixFd(writing))
os.close(writing)
pixels = bytearray()
with os.fdopen(reading, "rb") as source:
    for chunk in iter(lambda: source.read(65536), b""):
        pixels += chunk
out = sys.stdout.buffer
out.write(("%d %d %d %d\n" % (found["width"], found["height"], found["stride"], found["format"])).encode())
out.write(pixels)
out.flush()
