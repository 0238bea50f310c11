#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows program under Wine as a person uses it: keys and clicks
through the X server (xdotool), and what the person sees read back from the
display: the windows and their captions (xprop), the pixels of the previews
and of the full view (import), and the text of each message box, copied with
Ctrl+C as Windows lets a person copy any message box (xclip reads what Wine
hands the X clipboard).

Run by run-wine.sh, which makes the Wine prefix:
    wine.py drive_c removable-drive launched-file [screen-on-failure.png]

Where Wine and Windows differ, this relies on Wine:
- Wine draws no title bars of its own: with no window manager on the display,
  each window is an X window of its client area alone, named by its caption.
- Wine's Recycle Bin is the desktop's trash in the home folder; Windows keeps
  one on each fixed drive.
- Wine reads a drive's type from its registry (HKLM\\Software\\Wine\\Drives),
  which run-wine.sh sets to make D: removable; Windows asks the device.
- A drive letter that leads nowhere is a drive without its disk; on Windows
  that is a card reader or an optical drive left empty.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import DEADLINE, Failure, wait_for  # noqa: E402
from xdisplay import caption, click, geometry, keys, near, pixel, run, screen_image, viewable  # noqa: E402

STARTING = 120  # seconds Wine may take to show the program's first window

BLUE, RED, GREEN = (40, 60, 200), (200, 30, 30), (30, 170, 60)
YELLOW, PURPLE = (220, 200, 40), (130, 40, 170)

# Where the controls are in their window's client area (their definition in
# twips, 15 to a pixel).
START_BUTTON = (16, 16, 113, 25)  # the menu's "Inicial Secion"
BORRAR_BUTTON = (0, 392, 73, 33)
BORRAR = (36, 408)
CERRA = (116, 408)
FIRST_FILE = (40, 216)          # the file list's first row
FILTER = (100, 49)              # "Tipo de Archivo"
PREVIEW = (200, 60)             # inside the preview, where a 320x240 picture is drawn


def windows_named(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         capture_output=True, text=True).stdout
    return [int(w) for w in out.split() if caption(int(w)) == title]


def window_named(title, deadline=DEADLINE):
    def probe():
        found = windows_named(title)
        return found[0] if found else None
    return wait_for(f"a window captioned {title!r}", probe, lambda: f"; shown: {shown_captions()}", deadline)


def program_windows():
    """The program's windows shown on the screen, top-level and more than a
    pixel wide."""
    out = run("xwininfo", "-root", "-children")
    found = []
    for line in out.splitlines():
        if '"lumenaro2.0.exe"' in line and "1x1+" not in line:
            window = int(line.split()[0], 16)
            if viewable(window):
                found.append(window)
    return found


def alone(title):
    """The window captioned title once it is the program's only one shown:
    the startup banner, shown before the menu, is gone. Wine's first start
    of a program in a new prefix takes a while: the wait is long but bounded."""
    window = window_named(title, STARTING)
    wait_for(f"{title!r} to be the program's only window",
             lambda: True if program_windows() == [window] else None,
             lambda: f"; shown: {[caption(w) for w in program_windows()]}", STARTING)
    return window


def ringed(window, left, top, width, height):
    """Whether the control at that place in the window shows the dotted ring
    of the keyboard focus, a few pixels inside its edge: drawn only while
    the window is the active one, so keys reach it."""
    image = screen_image()
    wx, wy, _, _ = geometry(window)
    for inset in (2, 3, 4):
        row = [pixel(image, wx + x, wy + top + inset) for x in range(left + 6, left + width - 6)]
        dark = sum(1 for p in row if max(p) < 90)
        if len(row) // 3 <= dark <= len(row) * 2 // 3:
            return True
    return False


def keyboard_back(window, control, what):
    """Waits for the keyboard to be back on the control once a box is gone."""
    wait_for(f"the keyboard back on {what}", lambda: True if ringed(window, *control) else None)


def shown_captions():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True).stdout
    return sorted({caption(int(w)) for w in out.split()} - {None, ""})


def gone(window, what):
    wait_for(f"{what} to close", lambda: True if not viewable(window) else None)


def copied_text(box, title):
    """The box's text as Ctrl+C puts it on the clipboard: its title, its
    message and its buttons, between lines of dashes."""
    # The clipboard emptied first (xclip keeps serving it in the background
    # until Wine takes it over), so that only this box's text is read.
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    point_at(box)
    keys("ctrl+c")

    def probe():
        try:
            out = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, text=True,
                                 timeout=5).stdout
        except subprocess.TimeoutExpired:
            return None
        return out if title in out else None
    text = wait_for(f"the text of the box {title!r} on the clipboard", probe)
    return text.replace("\r\n", "\n")


def check_box(title, message, buttons):
    """The box captioned title, with exactly that message and those buttons."""
    box = window_named(title)
    text = copied_text(box, title)
    parts = [part.strip("\n") for part in text.split("---------------------------") if part.strip("\n")]
    if parts[:2] != [title, message] or [part.rstrip() for part in parts[2:]] != ["   ".join(buttons)]:
        raise Failure(f"the box {title!r} reads {parts!r}, not the message {message!r} with {buttons!r}")
    return box


def point_at(window, x=None, y=None):
    """The pointer over the window, where the keyboard then goes (no window
    manager gives the focus otherwise)."""
    wx, wy, w, h = geometry(window)
    run("xdotool", "mousemove", str(wx + (w // 2 if x is None else x)), str(wy + (h // 2 if y is None else y)))


def colour_at(window, x, y):
    wx, wy, _, _ = geometry(window)
    return pixel(screen_image(), wx + x, wy + y)


def check_shows(window, where, colour, what):
    wait_for(f"{what} to show", lambda: True if near(colour_at(window, *where), colour) else None,
             lambda: f"; the screen there is {colour_at(window, *where)}, not {colour}")


def exists(path):
    return os.path.lexists(path)


def walk(drive_c, card, launched):
    fotos = os.path.join(drive_c, "fotos")
    trash = os.path.join(os.environ["XDG_DATA_HOME"], "Trash")
    program = subprocess.Popen(["wine", "C:\\Lumenaro2.0\\Lumenaro2.0.exe"], cwd=fotos)
    try:
        # Start: the menu, with the keyboard on "Inicial Secion" once the
        # banner before it is gone.
        menu = alone("Menu Principal")
        point_at(menu)
        wait_for("the keyboard on 'Inicial Secion'", lambda: True if ringed(menu, *START_BUTTON) else None,
                 deadline=STARTING)
        print("the main menu is shown")

        # "Acerca de...": its window; Intro closes it.
        point_at(menu)
        keys("Tab", "Tab", "Return")
        about = window_named("Acerca de...")
        point_at(about)
        keys("Return")
        gone(about, "the about window")
        print("the about window opened and closed")

        # "Muestra Ayuda": the page, through the Windows explorer.
        menu = window_named("Menu Principal")
        point_at(menu)
        keys("Tab", "Return")
        page = "C:\\Lumenaro2.0\\share\\lumenaro\\ayuda\\ayuda.html"
        wait_for("the explorer to be started on the help page",
                 lambda: True if exists(launched) and page in open(launched, encoding="utf-8").read() else None,
                 lambda: f"; it was started as {open(launched, encoding='utf-8').read()!r}"
                         if exists(launched) else "; it was never started")
        print(f"the help page was opened: {open(launched, encoding='utf-8').read().strip()}")

        # The browser, on C:\fotos where the program started.
        point_at(menu)
        keys("shift+Tab", "shift+Tab", "shift+Tab", "Return")
        browser = window_named("Lumenaro")
        gone(menu, "the main menu")

        # Previews: the first file, then Down and Down again (JPEG, BMP, GIF).
        click(browser, *FIRST_FILE)
        check_shows(browser, PREVIEW, BLUE, "the JPEG azul.jpg in the preview")
        keys("Down")
        check_shows(browser, PREVIEW, RED, "the BMP rojo.bmp in the preview")
        keys("Down")
        check_shows(browser, PREVIEW, GREEN, "the GIF verde.gif in the preview")
        print("previews of JPEG, BMP and GIF shown")

        # The full view: a click on the preview; a click on it closes it.
        click(browser, *PREVIEW)

        def full_view():
            root = geometry("root")
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^$"],
                                 capture_output=True, text=True).stdout
            for window in (int(w) for w in out.split()):
                if caption(window) == "" and geometry(window)[2:] == root[2:]:
                    return window
            return None
        full = wait_for("the full view covering the screen", full_view)
        check_shows(full, (5, 5), GREEN, "the GIF in the full view")
        click(full, 300, 300)
        gone(full, "the full view")
        print("the full view opened and closed")

        # The filter: "*.gif" leaves verde.gif first.
        click(browser, *FILTER)
        keys("ctrl+a")
        run("xdotool", "type", "--delay", "50", "*.gif")
        click(browser, *FIRST_FILE)
        check_shows(browser, PREVIEW, GREEN, "verde.gif, first under the filter *.gif,")
        click(browser, *FILTER)
        keys("ctrl+a")
        run("xdotool", "type", "--delay", "50", "*.*")
        click(browser, *FIRST_FILE)
        check_shows(browser, PREVIEW, BLUE, "azul.jpg, first again under *.*,")
        print("the filter narrows the file list")

        # Folders: from the file list, Tab to the folders, Down to "otra",
        # Intro opens it; a click on its first file shows its picture.
        keys("Tab", "Down", "Return")
        click(browser, *FIRST_FILE)
        check_shows(browser, PREVIEW, YELLOW, "amarillo.bmp in the folder otra")
        keys("Tab", "Up", "Return")
        click(browser, *FIRST_FILE)
        check_shows(browser, PREVIEW, BLUE, "azul.jpg, back in C:\\fotos,")
        print("folders opened")

        # A drive without its disk: M: in the drive list says so and the
        # list goes back to C:.
        keys("shift+Tab", "m")
        box = check_box("Error de Unidad", "La unidad especificada un esta preparada\ninserte un disco en el drive  m:",
                        ["Aceptar"])
        keys("Return")
        gone(box, "the box 'Error de Unidad'")
        print("the drive m: is not ready")

        # Deleting the shown file: it goes to the Recycle Bin (Wine's: the
        # desktop's trash), and nothing else goes.
        keys("Tab", "Down")
        check_shows(browser, PREVIEW, RED, "rojo.bmp before it is deleted")
        keys("alt+b")
        box = check_box("Eliminar Archivo", "Esta Ud seguro que desea eliminar este archivo ", ["&Sí", "&No"])
        keys("alt+s")
        gone(box, "the box 'Eliminar Archivo'")
        wait_for("rojo.bmp to be in the trash", lambda: True if exists(os.path.join(trash, "files", "rojo.bmp")) else None,
                 lambda: f"; the trash holds {sorted(os.listdir(os.path.join(trash, 'files'))) if exists(os.path.join(trash, 'files')) else 'nothing'}")
        left = sorted(os.listdir(fotos))
        if left != ["azul.jpg", "otra", "verde.gif"]:
            raise Failure(f"after rojo.bmp was deleted, C:\\fotos holds {left}")
        print("rojo.bmp went to the Recycle Bin, and nothing else")

        # On the removable drive no Recycle Bin takes the file: the program
        # asks before it deletes for good; No keeps it, Yes deletes it. Once a
        # box was answered with Alt and a letter, Wine 8 (with no window
        # manager) loses the next Alt and letter in the window below, so
        # the buttons are clicked from here on, as a person may.
        click(browser, *FIRST_FILE)
        keys("shift+Tab", "d")
        click(browser, *FIRST_FILE)
        check_shows(browser, PREVIEW, PURPLE, "morado.bmp on D:")
        for answer in ("alt+n", "alt+s"):
            click(browser, *BORRAR)
            box = check_box("Eliminar Archivo", "Esta Ud seguro que desea eliminar este archivo ", ["&Sí", "&No"])
            keys("alt+s")
            gone(box, "the box 'Eliminar Archivo'")
            try:
                box = check_box("Eliminar Archivo", "No se puede mover el archivo a la Papelera.\n"
                                "La Papelera de reciclaje no admite este archivo.\n¿Desea eliminarlo definitivamente?",
                                ["&Sí", "&No"])
            except Failure as failure:
                where = "still on D:" if exists(os.path.join(card, "morado.bmp")) else "gone from D:"
                raise Failure(f"nothing asked before morado.bmp, on a drive without a Recycle Bin, was deleted "
                              f"for good (the file is {where}): {failure}") from None
            keys(answer)
            gone(box, "the box asking to delete for good")
            keyboard_back(browser, BORRAR_BUTTON, "Borrar")
            print(f"asked to delete morado.bmp for good, answered {answer}")
            if answer == "alt+n" and not exists(os.path.join(card, "morado.bmp")):
                raise Failure("No, asked to delete morado.bmp for good, deleted it")
        wait_for("morado.bmp to be deleted", lambda: True if not exists(os.path.join(card, "morado.bmp")) else None)
        print("where no Recycle Bin could be had, the file was deleted for good only after Yes")

        # Back to the menu, and "Salir": Intro on its box ends the program.
        click(browser, *CERRA)
        gone(browser, "the browser")
        menu = window_named("Menu Principal")
        point_at(menu)
        keys("Tab", "Return")
        check_box("Salir del Programa", "¿Esta Ud Seguro que desea salir?", ["Aceptar", "Cancelar"])
        keys("Return")
        end = time.monotonic() + DEADLINE
        while program.poll() is None and time.monotonic() < end:
            time.sleep(0.1)
        if program.poll() is None:
            raise Failure("the program did not end after Salir")
        if program.returncode != 0:
            raise Failure(f"the program ended with status {program.returncode}")
        print("Salir ended the program")
    except Failure:
        if len(sys.argv) > 4:  # the screen as it was, before the program is stopped
            subprocess.run(["import", "-window", "root", sys.argv[4]], check=False)
            print(f"the screen then: {sys.argv[4]}", file=sys.stderr)
        raise
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def main():
    drive_c, card, launched = sys.argv[1:4]
    try:
        walk(drive_c, card, launched)
    except Failure as failure:
        print(f"FAIL (Wine): {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
