#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the accessibility tree of the real program through AT-SPI, as a
screen reader does: first while a person opens its windows with the mouse and
a screen reader's Press action (names, roles, states, actions, the alert boxes
and their buttons), then while a person does one whole task with the keyboard
alone.

Run inside a virtual X display and a D-Bus session (see run.sh):
    tree.py path/to/lumenaro QT_VERSION
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import DEADLINE, Failure, wait_for  # noqa: E402

import pyatspi
from gi.repository import GLib

QT_HAS_SELECTION = False  # Qt 6.5 and later give item views the Selection interface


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


def keys(*names):
    """Real key presses (XTest) into the window that has the keyboard."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def has_state(node, state):
    return node.getState().contains(state)


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, name):
    action = node.queryAction()
    names = action_names(node)
    if name not in names:
        raise Failure(f"{node.name!r} offers no {name!r} action: {names}")
    action.doAction(names.index(name))


def check_pressable(buttons):
    for button in buttons:
        if "Press" not in action_names(button):
            raise Failure(f"{button.name!r} offers {action_names(button)}, no Press")


def interfaces(node):
    return set(node.get_interfaces())


def unnamed_nodes(node, path=""):
    """Every node below `node` (itself included) without a name."""
    here = f"{path}/[{node.getRoleName()}] {node.name!r}"
    found = [here] if not node.name else []
    for child in children(node):
        found += unnamed_nodes(child, here)
    return found


def check_names_everywhere(win, title):
    missing = unnamed_nodes(win)
    if missing:
        raise Failure(f"unnamed nodes in {title}: {missing}")


def descendants(node, role):
    found = []
    for child in children(node):
        if child.getRoleName() == role:
            found.append(child)
        found += descendants(child, role)
    return found


def focused_nodes(node, path=""):
    """Every node under node that says it has the keyboard focus."""
    found = []
    for child in children(node):
        where = f"{path}/{child.getRoleName()}:{child.name}"
        if has_state(child, pyatspi.STATE_FOCUSED):
            found.append(where)
        found += focused_nodes(child, where)
    return found


class FocusHeard:
    """What a screen reader hears of the focus: each node that says it has
    gained the focus (object:state-changed:focused, true), in order, less the
    nodes it is told to pass over."""

    def __init__(self):
        self.heard = []
        self.passed_over = set()
        pyatspi.Registry.registerEventListener(self._gained, "object:state-changed:focused")

    def _gained(self, event):
        if event.detail1 != 1 or event.source.path in self.passed_over:
            return
        try:
            self.heard.append(describe(event.source))
        except Exception:  # a node gone before it could be asked
            self.heard.append(("gone", event.source.path))

    def pass_over(self, nodes):
        """Events of these nodes (by their object paths) are not counted."""
        self.passed_over |= {node.path for node in nodes}

    def take(self):
        """The events that have come in so far, delivered."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return self.heard

    def forget(self):
        self.take()
        self.heard = []

    def wait_heard(self, node, after):
        """Waits until the focus on node is heard, and returns all heard since
        the last forget()."""
        wanted = describe(node)
        return wait_for(f"a screen reader to hear the focus on {wanted} {after}",
                        lambda: list(self.take()) if wanted in self.take() else None,
                        lambda: f"; heard only {self.heard}")


def check_heard_once(heard, node, after):
    if heard != [describe(node)]:
        raise Failure(f"{after}, a screen reader hears the focus {len(heard)} times: {heard}; "
                      f"once, on {describe(node)}, expected")


def check_focus_alone(pid, node, after):
    """node has the focus, and no other node of the program says it has it
    (the current item of a focused list is the list's own)."""
    wait_for(f"the focus on {node.name!r} {after}",
             lambda: True if has_state(node, pyatspi.STATE_FOCUSED) else None)
    mine = f"{node.getRoleName()}:{node.name}"
    everywhere = focused_nodes(application(pid))
    others = [n for n in everywhere if not n.split("/", 2)[-1].startswith(mine)]
    if others:
        raise Failure(f"{after}, {mine} has the focus and these say they have it too: {others}")


def answer_box(pid, events, title, answer, back_to):
    """Answers the open box `title` by answer(alert) and checks that a screen
    reader hears the focus come back, once, to back_to, the control that had
    it before the box, and that nothing else then says it has the focus."""
    alert = window(pid, "alert", title)
    buttons = descendants(alert, "push button")
    wait_for(f"a screen reader to hear the focus in {title!r}",
             lambda: True if any(describe(b) in events.take() for b in buttons) else None,
             lambda: f"; heard only {events.heard}")
    # The box's own buttons may take the focus as they are answered.
    events.pass_over([alert] + descendants(alert, "push button"))
    events.forget()
    answer(alert)
    window_gone(pid, title)
    after = f"after {title!r} closed"
    check_heard_once(events.wait_heard(back_to, after), back_to, after)
    check_focus_alone(pid, back_to, after)


def check_alert(pid, title, text, buttons):
    """The message box as a screen reader meets it: an alert of that title
    that says `text` and holds these push buttons."""
    alert = window(pid, "alert", title)
    wait_for(f"the buttons of {title!r}",
             lambda: True if sorted(b.name for b in descendants(alert, "push button")) == sorted(buttons) else None,
             lambda: f"; it holds {tree_text(alert)}")
    said = [c.name for c in descendants(alert, "label")]
    if text not in said:
        raise Failure(f"{title!r} says {said}, not {text!r}")
    print(f"--- alert {title!r}")
    print("\n".join(tree_text(alert)))
    check_names_everywhere(alert, f"the alert {title!r}")
    return alert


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
    check_names_everywhere(win, title)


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
        check_pressable(children(menu))

        click(child_named(menu, "push button", "Acerca de..."))
        about = window(pid, "dialog", "Acerca de...")
        wait_for("the about window's controls", lambda: True if len(children(about)) == len(ABOUT) else None)
        check_window(about, ABOUT, "Acerca de...")
        do_action(child_named(about, "push button", "OK"), "Press")  # as a click does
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

        # Press on every button, and on the preview, which a click opens.
        check_pressable([c for c in children(browser) if c.getRoleName() == "push button"])
        preview = child_named(browser, "image", "Vista previa")
        if action_names(preview)[:1] != ["Press"]:
            raise Failure(f"the preview offers {action_names(preview)}; Press should come first")

        # The file list: a picked file is selected, the list focused, and the
        # list tells what is selected in it (the Selection interface comes
        # with Qt's item views from Qt 6.5 on).
        files = child_named(browser, "list", "Archivos")
        picked = child_named(files, "list item", "muestra.bmp")
        click(picked)
        wait_for("the picked file to be selected", lambda: True if has_state(picked, pyatspi.STATE_SELECTED) else None)
        wait_for("the file list to have the focus", lambda: True if has_state(files, pyatspi.STATE_FOCUSED) else None)
        if QT_HAS_SELECTION and "Selection" not in interfaces(files):
            raise Failure(f"the file list offers {sorted(interfaces(files))}, no Selection")
        if "Selection" in interfaces(files):
            chosen = files.querySelection()
            if chosen.nSelectedChildren != 1 or chosen.getSelectedChild(0).name != "muestra.bmp":
                raise Failure("the file list's Selection does not name muestra.bmp")
        else:
            # Before Qt 6.5 a screen reader learns the selection through the
            # Table interface: its selected rows, and the cell of each.
            if "Table" not in interfaces(files):
                raise Failure(f"the file list offers {sorted(interfaces(files))}: no Selection, no Table")
            table = files.queryTable()
            rows = list(table.getSelectedRows())
            cells = [table.getAccessibleAt(row, 0).name for row in rows]
            if cells != ["muestra.bmp"]:
                raise Failure(f"the file list's Table gives the selected rows {rows}: {cells}")
        print(f"file list: interfaces {sorted(interfaces(files))}")

        # The full view, opened by the preview's Press action as by a click,
        # closed by a click.
        do_action(preview, "Press")
        full = window(pid, "frame", "Imagen a pantalla completa")
        check_window(full, [], "Imagen a pantalla completa (the full view)")
        if full.description != "muestra.bmp":
            raise Failure(f"the full view describes itself as {full.description!r}, not by its picture 'muestra.bmp'")
        click(full)
        window_gone(pid, "Imagen a pantalla completa")

        # The folder list: each folder tells its level and its place among
        # the folders of its level.
        check_folder_levels(child_named(browser, "list", "Carpetas"), folder)

        # After all that use, every node of the browser has a name.
        check_names_everywhere(browser, "the browser")

        # Leaving asks in an alert box with its two buttons.
        click(child_named(browser, "push button", "Cerra"))
        # Cancel, clicked, gives the focus back to the button that asked.
        menu = window(pid, "frame", "Menu Principal")
        events = FocusHeard()
        leave = child_named(menu, "push button", "Salir de Lumenaro")
        click(leave)
        check_alert(pid, "Salir del Programa", "¿Esta Ud Seguro que desea salir?", ["Aceptar", "Cancelar"])
        answer_box(pid, events, "Salir del Programa",
                   lambda alert: click(next(b for b in descendants(alert, "push button") if b.name == "Cancelar")),
                   leave)
    finally:
        program.terminate()
        program.wait(timeout=DEADLINE)


def check_folder_levels(folders, folder):
    """From the root down to `folder` each folder one level further in, the
    only one of its level; its subfolders one more level in, counted."""
    items = children(folders)
    depth = len([p for p in os.path.realpath(folder).split("/") if p])
    subfolders = sorted((e for e in os.listdir(folder) if os.path.isdir(os.path.join(folder, e))),
                        key=str.lower)
    expected = [f"nivel {n + 1}, 1 de 1" for n in range(depth + 1)]
    expected += [f"nivel {depth + 2}, {i + 1} de {len(subfolders)}" for i in range(len(subfolders))]
    told = [item.description for item in items]
    print(f"folder list: {[(item.name, item.description) for item in items]}")
    if told != expected:
        raise Failure(f"the folder list tells {told}, expected {expected}")


def keyboard_task(exe, folder):
    """Opens a folder, shows a picture in the preview and in the full view,
    closes it and deletes the picture: keys alone, each step read back through
    AT-SPI as a screen reader's user hears it."""
    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
    program = subprocess.Popen([exe], cwd=folder, env=env)
    try:
        pid = program.pid
        menu = window(pid, "frame", "Menu Principal")
        start = wait_for("the focus on Inicial Secion",
                         lambda: next((b for b in children(menu) if b.name == "Inicial Secion"
                                       and has_state(b, pyatspi.STATE_FOCUSED)), None))
        print(f"focused: {describe(start)}")
        keys("Return")
        browser = window(pid, "frame", "Lumenaro")
        wait_for("the browser's controls", lambda: True if len(children(browser)) == len(BROWSER) else None)
        folders = child_named(browser, "list", "Carpetas")
        files = child_named(browser, "list", "Archivos")
        preview = child_named(browser, "image", "Vista previa")
        drives = child_named(browser, "combo box", "Unidad")

        def focused(node):
            wait_for(f"the focus on {node.name!r}", lambda: True if has_state(node, pyatspi.STATE_FOCUSED) else None)

        def selected_in(container):
            return [item.name for item in children(container) if has_state(item, pyatspi.STATE_SELECTED)]

        # Open the subfolder: past the file list to the folder list, down to
        # the folder below the current one, Enter. Tab into the file list
        # is heard once, as the list, although the list takes on its first
        # item as current then.
        events = FocusHeard()
        wait_for("the focus on the drive list", lambda: True if has_state(drives, pyatspi.STATE_FOCUSED) else None)
        events.forget()
        keys("Tab")
        check_heard_once(events.wait_heard(files, "after Tab"), files, "after Tab into the file list")
        keys("Tab")
        focused(folders)
        keys("Down")
        wait_for("Vacaciones 2025 highlighted",
                 lambda: True if selected_in(folders) == ["Vacaciones 2025"] else None,
                 lambda: f"; selected: {selected_in(folders)}")
        keys("Return")
        wait_for("the file list of Vacaciones 2025",
                 lambda: True if sorted(i.name for i in children(files)) == ["foto.bmp", "otra.bmp"] else None,
                 lambda: f"; listed: {[i.name for i in children(files)]}")
        here = [i for i in children(folders) if i.name == "Vacaciones 2025"]
        if not here or not here[0].description.endswith(", 1 de 1"):
            raise Failure(f"the opened folder reads {[(i.name, i.description) for i in here]}")

        # The first picture in the preview. Back into the file list, which
        # finds its current item again then, it is heard once too.
        events.forget()
        keys("shift+Tab")
        check_heard_once(events.wait_heard(files, "after Shift+Tab"), files,
                         "after Shift+Tab back into the file list")
        focused(files)
        # Only the file list, and its item when it has one current, say they
        # have the focus: the folder left behind does not.
        elsewhere = [n for n in focused_nodes(browser) if not n.startswith("/list:Archivos")]
        if elsewhere:
            raise Failure(f"with the focus in the file list, these say they are focused too: {elsewhere}")
        keys("Down")
        wait_for("foto.bmp selected", lambda: True if selected_in(files) == ["foto.bmp"] else None,
                 lambda: f"; selected: {selected_in(files)}")
        # Within the focused list each item the keys move to is heard.
        for key, name in (("Down", "otra.bmp"), ("Up", "foto.bmp")):
            events.forget()
            keys(key)
            item = child_named(files, "list item", name)
            check_heard_once(events.wait_heard(item, f"after {key}"), item, f"after {key} in the file list")
        wait_for("foto.bmp selected again", lambda: True if selected_in(files) == ["foto.bmp"] else None,
                 lambda: f"; selected: {selected_in(files)}")

        # Alt+B asks; N answers No, and the keyboard and the screen reader
        # are back in the file list.
        keys("alt+b")
        check_alert(pid, "Eliminar Archivo", "Esta Ud seguro que desea eliminar este archivo ", ["Sí", "No"])
        answer_box(pid, events, "Eliminar Archivo", lambda alert: keys("n"), files)
        if not os.path.exists(os.path.join(folder, "Vacaciones 2025", "foto.bmp")):
            raise Failure("foto.bmp left its folder although the answer was No")

        # On to the preview; Enter opens the full view, Esc closes it.
        keys("Tab", "Tab")
        focused(preview)
        keys("Return")
        window(pid, "frame", "Imagen a pantalla completa")
        keys("Escape")
        window_gone(pid, "Imagen a pantalla completa")
        browser = window(pid, "frame", "Lumenaro")

        # Alt+B asks; S answers Yes.
        keys("alt+b")
        check_alert(pid, "Eliminar Archivo", "Esta Ud seguro que desea eliminar este archivo ", ["Sí", "No"])
        keys("s")
        window_gone(pid, "Eliminar Archivo")
        shown = os.path.join(folder, "Vacaciones 2025", "foto.bmp")
        wait_for("foto.bmp to leave its folder", lambda: True if not os.path.exists(shown) else None)
        if not os.path.exists(os.path.join(folder, "Vacaciones 2025", "otra.bmp")):
            raise Failure("the deletion took otra.bmp too")
        trashed = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "files", "foto.bmp")
        if not os.path.exists(trashed):
            raise Failure(f"foto.bmp is not in the test's own trash, {trashed}")
        check_names_everywhere(window(pid, "frame", "Lumenaro"), "the browser after the task")
        print("keyboard task: done, read back through AT-SPI")
    finally:
        program.terminate()
        program.wait(timeout=DEADLINE)


def main():
    global QT_HAS_SELECTION
    exe = os.path.abspath(sys.argv[1])
    qt = tuple(int(n) for n in sys.argv[2].split(".")[:2]) if len(sys.argv) > 2 else (0, 0)
    QT_HAS_SELECTION = qt >= (6, 5)
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as folder, \
            tempfile.TemporaryDirectory(dir=os.getcwd()) as data_home:
        # Deleted files go to a trash of the test's own.
        os.environ["XDG_DATA_HOME"] = data_home
        write_picture(os.path.join(folder, "muestra.bmp"))
        os.mkdir(os.path.join(folder, "Vacaciones 2025"))
        for name in ("foto.bmp", "otra.bmp"):
            write_picture(os.path.join(folder, "Vacaciones 2025", name))
        try:
            run(exe, folder)
            keyboard_task(exe, folder)
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    print("accessibility tree as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
