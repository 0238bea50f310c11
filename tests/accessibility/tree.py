#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the accessibility tree of the real program through AT-SPI, as a
screen reader does, while a person opens its windows with the mouse.

Run inside a virtual X display and a D-Bus session (see run.sh):
    tree.py path/to/lumenaro
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

import pyatspi

DEADLINE = 20.0  # seconds any one condition may take


class Failure(Exception):
    pass


def wait_for(what, probe, seen=lambda: ""):
    """Polls probe() until it returns something other than None; seen() tells
    what there was instead when it never does."""
    end = time.monotonic() + DEADLINE
    while True:
        result = probe()
        if result is not None:
            return result
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}{seen()}")
        time.sleep(0.1)


def children(node):
    found = []
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found.append(child)
    return found


def describe(node):
    return (node.getRoleName(), node.name)


def tree_text(node, depth=0):
    lines = ["  " * depth + f"[{node.getRoleName()}] {node.name!r}"]
    for child in children(node):
        lines += tree_text(child, depth + 1)
    return lines


def application(pid):
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app.get_process_id() == pid:
                app.clearCache()
                return app
        except Exception:  # an application going away while we look
            continue
    return None


def window(pid, role, name):
    """The program's window of this role and name, once it is there."""
    def probe():
        app = application(pid)
        if app is None:
            return None
        for win in children(app):
            if describe(win) == (role, name):
                return win
        return None
    def seen():
        app = application(pid)
        return f"; the program's windows: {[describe(w) for w in children(app)] if app else 'none'}"
    return wait_for(f"the {role} {name!r}", probe, seen)


def window_gone(pid, name):
    def probe():
        app = application(pid)
        if app is None or all(win.name != name for win in children(app)):
            return True
        return None
    wait_for(f"{name!r} to close", probe)


def click(node):
    """A real click (XTest) in the middle of what the node covers on the screen."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


def child_named(parent, role, name):
    for child in children(parent):
        if describe(child) == (role, name):
            return child
    raise Failure(f"no {role} {name!r} in {parent.name!r}: {[describe(c) for c in children(parent)]}")


def check_window(win, expected_controls, title):
    """The window holds exactly these controls (role, name), no more."""
    print(f"--- {title}")
    print("\n".join(tree_text(win)))
    controls = sorted(describe(c) for c in children(win))
    if controls != sorted(expected_controls):
        raise Failure(f"{win.name!r} holds {controls}, expected {sorted(expected_controls)}")


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def write_picture(path):
    """A 2 x 2 blue BMP, 24 bits."""
    row = b"\xff\x00\x00" * 2 + b"\x00\x00"
    pixels = row * 2
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


MENU = [("push button", "Inicial Secion"), ("push button", "Salir de Lumenaro"),
        ("push button", "Acerca de..."), ("push button", "Muestra Ayuda")]
ABOUT = [("label", "Lumenaro 2.0"), ("label", "Este Software fue creado por Talvanes"), ("push button", "OK")]
BROWSER = [("label", "Unidad"), ("label", "Tipo de Archivo"),
           ("combo box", "Unidad"), ("list", "Archivos"), ("list", "Carpetas"),
           ("image", "Vista previa"), ("text", "Tipo de Archivo"),
           ("push button", "Borrar"), ("push button", "Cerra")]


def run(exe, folder):
    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
    # Starts the accessibility bus first, so the program finds it at once.
    pyatspi.Registry.getDesktop(0)
    program = subprocess.Popen([exe], cwd=folder, env=env)
    try:
        pid = program.pid
        menu = window(pid, "frame", "Menu Principal")
        wait_for("the menu's buttons", lambda: True if len(children(menu)) == len(MENU) else None)
        check_window(menu, MENU, "Menu Principal")

        click(child_named(menu, "push button", "Acerca de..."))
        about = window(pid, "dialog", "Acerca de...")
        wait_for("the about window's controls", lambda: True if len(children(about)) == len(ABOUT) else None)
        check_window(about, ABOUT, "Acerca de...")
        click(child_named(about, "push button", "OK"))
        window_gone(pid, "Acerca de...")

        click(child_named(menu, "push button", "Inicial Secion"))
        browser = window(pid, "frame", "Lumenaro")
        wait_for("the browser's controls", lambda: True if len(children(browser)) == len(BROWSER) else None)
        check_window(browser, BROWSER, "Lumenaro (the browser)")

        drives = child_named(browser, "combo box", "Unidad")
        if labelled_by(drives) != ["Unidad"]:
            raise Failure(f"the drive list is labelled by {labelled_by(drives)}")
        pattern = child_named(browser, "text", "Tipo de Archivo")
        if labelled_by(pattern) != ["Tipo de Archivo"]:
            raise Failure(f"the filter box is labelled by {labelled_by(pattern)}")
        # Its value, the selected drive, is its text: one of the drives listed,
        # "/" for a folder on the root file system.
        value = drives.queryText().getText(0, -1)
        listed = [item.name for item in children(children(drives)[0])]
        on_root = os.stat(folder).st_dev == os.stat("/").st_dev
        if value not in listed or (on_root and value != "/"):
            raise Failure(f"the drive list's value is {value!r}; listed: {listed}")
        print(f"drive list: name {drives.name!r}, value {value!r}")

        # The full view, opened from the preview of a picture picked in the file list.
        click(child_named(child_named(browser, "list", "Archivos"), "list item", "muestra.bmp"))
        preview = child_named(browser, "image", "Vista previa")
        click(preview)
        full = window(pid, "frame", "Imagen a pantalla completa")
        check_window(full, [], "Imagen a pantalla completa (the full view)")
        click(full)
        window_gone(pid, "Imagen a pantalla completa")
    finally:
        program.terminate()
        program.wait(timeout=DEADLINE)


def main():
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as folder:
        write_picture(os.path.join(folder, "muestra.bmp"))
        try:
            run(exe, folder)
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    print("accessibility tree as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
