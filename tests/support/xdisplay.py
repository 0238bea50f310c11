# SPDX-License-Identifier: GPL-3.0-or-later
"""What a person does on an X display and what they see there, for the tests
written in Python that drive the real program (desktops/x11.py,
windows/wine.py): keys and clicks through the X server (xdotool); windows,
their captions and geometry (xprop, xwininfo); the pixels on the screen
(import)."""
import re
import subprocess


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def xdotool(*arguments):
    run("xdotool", *arguments)


def keys(*names):
    xdotool("key", "--clearmodifiers", *names)


def value_of(out):
    """The value in what xprop prints of one property, or None without one."""
    if "not found" in out or "no such atom" in out:
        return None
    if "=" in out:
        return out.split("=", 1)[1].strip()
    if ":" in out:  # window ids: "_NET_CLIENT_LIST(WINDOW): window id # 0x..."
        return out.split(":", 1)[1].strip()
    return None


def prop(window, name):
    return value_of(subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True).stdout)


def root_prop(name):
    return value_of(run("xprop", "-root", name))


def numbers(text):
    return [int(n, 0) for n in re.findall(r"0x[0-9a-fA-F]+|\d+", text or "")]


def caption(window):
    """The caption as the manager reads it: _NET_WM_NAME, else WM_NAME."""
    for name in ("_NET_WM_NAME", "WM_NAME"):
        value = prop(window, name)
        if value is not None:
            return value[1:-1] if value.startswith('"') else value
    return None


def viewable(window):
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    return "IsViewable" in out


def geometry(window):
    """The window's client area on the screen: x, y, width, height."""
    out = run("xwininfo", "-root") if window == "root" else run("xwininfo", "-id", str(window))
    value = {key: int(number) for key, number in
             re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", out)}
    return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"])


def screen_image():
    """The whole screen as the X server has it: width, height, RGB bytes."""
    data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                          check=True, capture_output=True).stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, data[match.end():]


def pixel(image, x, y):
    width, _, rgb = image
    i = (y * width + x) * 3
    return tuple(rgb[i:i + 3])


def near(a, b, tolerance=24):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def click(window, x, y):
    wx, wy, _, _ = geometry(window)
    xdotool("mousemove", str(wx + x), str(wy + y))
    xdotool("click", "1")
