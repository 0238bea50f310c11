#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program under a desktop's window manager on X11, as a person uses
it: keys and clicks through the X server (xdotool), and what the person sees
read back from the display: the windows the manager lists, their captions,
states and geometry (xprop, xwininfo), the buttons the manager offers on each
title bar (_NET_WM_ALLOWED_ACTIONS) and what the program asks of it
(_MOTIF_WM_HINTS, WM_NORMAL_HINTS), and the pixels on the screen (import).

Run by run-x11.sh inside the manager's session:
    x11.py mutter|kwin path/to/lumenaro
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import DEADLINE, Failure, wait_for  # noqa: E402
from xdisplay import (caption, click, geometry, keys, near, numbers, pixel, prop, root_prop,  # noqa: E402
                      run, screen_image, viewable)

OPENINGS = 6     # the browser opened and closed this many times

# What each window manager does with what the program asks of it, where the
# managers differ. KWin reads no Motif function hints (it takes maximizing for
# a kind of resizing): a sizable window that forbids maximizing can still be
# maximized there, and only a window of fixed size cannot; nor can a window
# forbid minimizing there (KWin minimizes a dialog with its main window). Each
# has its own key for maximizing.
MANAGERS = {
    "mutter": {"menu_maximizable": False, "fixed_offers": set(), "maximize_key": "super+Up"},
    "kwin": {"menu_maximizable": True, "fixed_offers": {"_NET_WM_ACTION_MINIMIZE"}, "maximize_key": "super+Prior"},
}

# _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
MWM_HINTS_FUNCTIONS = 1
MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 1, 2, 8, 16

PICTURE_COLOUR = (200, 40, 160)


# --- What the window manager and the X server say -------------------------------


def managed_windows(pid):
    """The program's windows that the manager manages, in the order it took them."""
    listed = numbers(root_prop("_NET_CLIENT_LIST"))
    mine = []
    for window in listed:
        if numbers(prop(window, "_NET_WM_PID"))[:1] == [pid]:
            mine.append(window)
    return mine


def window_named(pid, title):
    def probe():
        for window in managed_windows(pid):
            if caption(window) == title and viewable(window):
                return window
        return None
    return wait_for(f"a window captioned {title!r}", probe,
                    lambda: f"; the program's windows: {[caption(w) for w in managed_windows(pid)]}")


def gone(window, what):
    wait_for(f"{what} to close", lambda: True if not viewable(window) else None)


def states(window):
    return set(re.findall(r"_NET_WM_STATE_\w+", prop(window, "_NET_WM_STATE") or ""))


def allowed_actions(window):
    return set(re.findall(r"_NET_WM_ACTION_\w+", prop(window, "_NET_WM_ALLOWED_ACTIONS") or ""))


def motif_functions(window):
    """The window functions the program allows (Motif hints), or None when
    it leaves them all to the manager."""
    hints = numbers(prop(window, "_MOTIF_WM_HINTS"))
    if len(hints) < 2 or not hints[0] & MWM_HINTS_FUNCTIONS or hints[1] & MWM_FUNC_ALL:
        return None
    return hints[1]


def fixed_size(window):
    """Whether the program asks for a size the user cannot change: equal
    minimum and maximum sizes in WM_NORMAL_HINTS."""
    out = run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
    minimum = re.search(r"minimum size: (\d+) by (\d+)", out)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", out)
    return bool(minimum and maximum and minimum.groups() == maximum.groups())


def active_window():
    return (numbers(root_prop("_NET_ACTIVE_WINDOW")) or [0])[0]


def work_area():
    """The part of the screen for windows; the whole screen where the manager
    names none."""
    area = numbers(root_prop("_NET_WORKAREA"))[:4]
    if len(area) == 4:
        return tuple(area)
    return (0, 0) + geometry("root")[2:]


# --- What the program should show ----------------------------------------------

def check_caption(window, title):
    if caption(window) != title:
        raise Failure(f"the window shows the caption {caption(window)!r}, not {title!r}")


def check_fixed(window, what, manager):
    """A window of fixed size offers neither minimize nor maximize, nor
    resizing, save what the manager offers whatever the program asks."""
    functions = motif_functions(window)
    if functions is None or functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE):
        raise Failure(f"{what} lets the manager minimize or maximize it (Motif functions {functions})")
    if not fixed_size(window):
        raise Failure(f"{what} does not ask for a fixed size: {run('xprop', '-id', str(window), 'WM_NORMAL_HINTS')}")
    offered = allowed_actions(window) & {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                         "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE"}
    offered -= MANAGERS[manager]["fixed_offers"]
    if offered:
        raise Failure(f"the title bar of {what} offers {sorted(offered)}")


def try_to_maximize(window):
    """Asks the manager to maximize the window, as its keyboard shortcut and a
    pager do; returns once the manager has taken the request (a later one,
    keeping the window above, is done)."""
    run("wmctrl", "-i", "-r", hex(window), "-b", "add,maximized_vert,maximized_horz")
    run("wmctrl", "-i", "-r", hex(window), "-b", "add,above")
    wait_for("the manager to take the requests", lambda: True if "_NET_WM_STATE_ABOVE" in states(window) else None)
    run("wmctrl", "-i", "-r", hex(window), "-b", "remove,above")
    wait_for("the manager to take the requests", lambda: True if "_NET_WM_STATE_ABOVE" not in states(window) else None)


def maximized(window):
    return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= states(window)


def check_over(box, parent, what):
    """A message box belongs to its parent and lies over it."""
    if numbers(prop(box, "WM_TRANSIENT_FOR"))[:1] != [parent]:
        raise Failure(f"{what} is not transient for its parent: {prop(box, 'WM_TRANSIENT_FOR')}")
    bx, by, bw, bh = geometry(box)
    px, py, pw, ph = geometry(parent)
    cx, cy = bx + bw // 2, by + bh // 2
    if not (px <= cx < px + pw and py <= cy < py + ph):
        raise Failure(f"{what} at {(bx, by, bw, bh)} is not over its parent at {(px, py, pw, ph)}")


def title_width_on_gnome(title):
    """How wide mutter draws a title: GNOME's title-bar font (its setting, as
    fontconfig finds the font) at the display's 96 dots per inch, measured by
    ImageMagick."""
    setting = run("gsettings", "get", "org.gnome.desktop.wm.preferences", "titlebar-font").strip().strip("'")
    name, size = setting.rsplit(" ", 1)
    words = name.split()
    styles = [w for w in words if w in ("Bold", "Italic", "Medium", "Semibold", "Light")]
    family = " ".join(w for w in words if w not in styles)
    font = run("fc-match", "-f", "%{file}", f"{family}:style={' '.join(styles) or 'Regular'}")
    out = run("convert", "-density", "96", "-font", font, "-pointsize", size, f"label:{title}",
              "-format", "%w", "info:")
    return int(out), f"{setting} ({os.path.basename(font)})"


def check_room_for_title(box, title):
    """The box is at least as wide as its title needs on mutter's title bar:
    the caption, centred in the bar, clear of the close button at either
    side (a square as high as the bar)."""
    left, right, top, _ = numbers(prop(box, "_NET_FRAME_EXTENTS"))
    width = geometry(box)[2] + left + right
    text, font = title_width_on_gnome(title)
    needed = text + 2 * top
    print(f"the box {title!r}: {width} pixels wide with its frame, its title needs {needed}")
    if width < needed:
        raise Failure(f"the box {title!r} is {width} pixels wide with its frame; its title needs {needed}: "
                      f"{text} for the caption in {font} and {top} for the close button at each side")


def check_box(pid, title, parent, manager):
    box = window_named(pid, title)
    check_over(box, parent, f"the box {title!r}")
    check_fixed(box, f"the box {title!r}", manager)
    if manager == "mutter":
        check_room_for_title(box, title)
    wait_for(f"the box {title!r} to take the keyboard", lambda: True if active_window() == box else None)
    return box


def check_focus_back(window, what):
    wait_for(f"the keyboard back in {what}", lambda: True if active_window() == window else None,
             lambda: f"; the active window is {hex(active_window())}")


def check_covers(window, what):
    """The window covers the work area and is painted all over: no black
    left where the window's defined size ends."""
    ax, ay, aw, ah = work_area()
    def covering():
        x, y, w, h = geometry(window)
        return True if maximized(window) and w >= aw and h >= ah - 80 and x <= ax and y <= ay + 80 else None
    wait_for(f"{what} to cover the work area {(ax, ay, aw, ah)}", covering,
             lambda: f"; it is at {geometry(window)} in the states {sorted(states(window))}")
    x, y, w, h = geometry(window)
    spots = [(x + sx, y + sy) for sx in range(640, w, 97) for sy in range(8, h, 83)]
    spots += [(x + sx, y + sy) for sx in range(8, w, 97) for sy in range(460, h, 83)]

    def painted():
        image = screen_image()
        black = [spot for spot in spots if pixel(image, *spot) == (0, 0, 0)]
        return True if not black else None
    wait_for(f"{what} to be painted beyond 632x453", painted,
             lambda: f"; black at {[s for s in spots if pixel(screen_image(), *s) == (0, 0, 0)][:5]}"
                     f" of the window at {(x, y, w, h)}")


def write_picture(path, width=320, height=240):
    """A picture of one colour, 24-bit BMP."""
    b, g, r = PICTURE_COLOUR[2], PICTURE_COLOUR[1], PICTURE_COLOUR[0]
    row = bytes([b, g, r]) * width
    row += b"\x00" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


# --- The walk ----------------------------------------------------------------------

def walk(manager, exe, folder):
    expected = MANAGERS[manager]
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8", QT_SCALE_FACTOR="1")
    env.pop("QT_ACCESSIBILITY", None)
    program = subprocess.Popen([exe], cwd=folder, env=env)
    try:
        pid = program.pid
        # Start: the menu, with the keyboard on "Inicial Secion".
        menu = window_named(pid, "Menu Principal")
        check_focus_back(menu, "the menu at start")
        functions = motif_functions(menu)
        if functions is None or functions & MWM_FUNC_MAXIMIZE or not functions & MWM_FUNC_MINIMIZE \
                or not functions & MWM_FUNC_RESIZE:
            raise Failure(f"the menu asks for the Motif functions {functions}: sizable, minimizable, not maximizable")
        offered = allowed_actions(menu)
        print(f"{manager}: the menu's title bar offers {sorted(offered)}")
        maximizable = bool(offered & {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        if maximizable != expected["menu_maximizable"]:
            raise Failure(f"under {manager} the menu's title bar {'offers' if maximizable else 'lacks'} maximize")
        before = geometry(menu)
        try_to_maximize(menu)
        keys(expected["maximize_key"])
        try_to_maximize(menu)
        if maximized(menu) != expected["menu_maximizable"]:
            raise Failure(f"under {manager} the menu {'was' if maximized(menu) else 'was not'} maximized "
                          f"on request: {sorted(states(menu))} at {geometry(menu)}")
        if maximized(menu):
            # Where the manager maximizes it, its restore comes back to the
            # definition.
            run("wmctrl", "-i", "-r", hex(menu), "-b", "remove,maximized_vert,maximized_horz")
            wait_for("the menu to come back to its size",
                     lambda: True if geometry(menu)[2:] == before[2:] else None,
                     lambda: f"; it is at {geometry(menu)}, was {before}")
        elif geometry(menu)[2:] != before[2:]:
            raise Failure(f"the menu changed size from {before} to {geometry(menu)} on a maximize request")
        check_focus_back(menu, "the menu")

        # The browser, opened and closed again and again: each time maximized
        # and painted all over.
        for opening in range(1, OPENINGS + 1):
            keys("Return")  # "Inicial Secion", focused when the menu opens
            browser = window_named(pid, "Lumenaro")
            check_covers(browser, f"the browser (opening {opening})")
            check_focus_back(browser, f"the browser (opening {opening})")
            if opening < OPENINGS:
                keys("alt+c")
                gone(browser, "the browser")
                menu = window_named(pid, "Menu Principal")
                check_focus_back(menu, "the menu")
        print(f"{manager}: the browser opened {OPENINGS} times, maximized and painted whole")

        # Restored, the browser comes back to its defined size; maximized
        # again, it covers the screen again.
        run("wmctrl", "-i", "-r", hex(browser), "-b", "remove,maximized_vert,maximized_horz")
        wait_for("the restored browser to have its defined size 632x453",
                 lambda: True if geometry(browser)[2:] == (632, 453) else None,
                 lambda: f"; it is at {geometry(browser)} in the states {sorted(states(browser))}")
        run("wmctrl", "-i", "-r", hex(browser), "-b", "add,maximized_vert,maximized_horz")
        check_covers(browser, "the browser maximized again")

        # Preview: a click on the file.
        click(browser, 40, 218)
        wait_for("the preview to show the picture",
                 lambda: True if near(pixel(screen_image(), geometry(browser)[0] + 200, geometry(browser)[1] + 60),
                                      PICTURE_COLOUR) else None)

        # Full view: a click on the preview; it covers the screen; a click closes it.
        click(browser, 200, 60)
        def full_view():
            for window in managed_windows(pid):
                if caption(window) == "" and viewable(window) and geometry(window)[2] >= work_area()[2]:
                    return window
            return None
        full = wait_for("the full view", full_view)
        wait_for("the full view to show the picture",
                 lambda: True if near(pixel(screen_image(), geometry(full)[0] + 5, geometry(full)[1] + 5),
                                      PICTURE_COLOUR) else None)
        click(full, 300, 300)
        gone(full, "the full view")
        check_focus_back(browser, "the browser after the full view")

        # "Borrar": its box over the browser; No keeps the file, and the
        # keyboard is back in the browser, where Alt+C works.
        keys("alt+b")
        box = check_box(pid, "Eliminar Archivo", browser, manager)
        keys("alt+n")
        gone(box, "the box 'Eliminar Archivo'")
        check_focus_back(browser, "the browser after its box")
        if not os.path.exists(os.path.join(folder, "muestra.bmp")):
            raise Failure("No in the 'Eliminar Archivo' box deleted the file")
        keys("alt+c")
        gone(browser, "the browser")
        menu = window_named(pid, "Menu Principal")
        check_focus_back(menu, "the menu")

        # The about window: fixed, no minimize or maximize; OK closes it.
        keys("Tab", "Tab", "Return")  # "Acerca de..."
        about = window_named(pid, "Acerca de...")
        check_fixed(about, "the about window", manager)
        before = geometry(about)
        try_to_maximize(about)
        if maximized(about) or geometry(about)[2:] != before[2:]:
            raise Failure(f"the about window was maximized: {sorted(states(about))} at {geometry(about)}")
        check_focus_back(about, "the about window")
        keys("Return")
        gone(about, "the about window")
        check_focus_back(menu, "the menu after the about window")

        # "Salir": its box over the menu; Cancel keeps the program, OK ends it.
        keys("shift+Tab", "Return")  # from "Acerca de..." back to "Salir de Lumenaro"
        box = check_box(pid, "Salir del Programa", menu, manager)
        keys("Escape")
        gone(box, "the box 'Salir del Programa'")
        check_focus_back(menu, "the menu after its box")
        keys("Return")  # "Salir de Lumenaro" again, still focused
        box = check_box(pid, "Salir del Programa", menu, manager)
        keys("Return")
        status = program.wait(timeout=DEADLINE)
        if status != 0:
            raise Failure(f"the program ended with status {status}")
        print(f"{manager}: done")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def main():
    manager, exe = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        write_picture(os.path.join(folder, "muestra.bmp"))
        try:
            walk(manager, exe, folder)
        except Failure as failure:
            print(f"FAIL ({manager}): {failure}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
