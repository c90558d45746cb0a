"""An assistive technology client for the error box: run like atspi_client.py, inside a private
D-Bus session on the test's X display. It starts the bus launcher (switched on) and the program
named by TARROWBY, whose button fails, makes the button run by a click or by its action, and
reports the box it then finds on the bus, as one JSON object; the test judges it.

    atspi_box_client.py x11      the program on the X display: a click on its button
    atspi_box_client.py wayland  the program a client of the Wayland compositor in the environment
                                 (on this X display): the button's action

Every process it starts is bounded in time and stopped; every wait is for a condition."""
import contextlib
import json
import os
import subprocess
import sys

import pyatspi
from gi.repository import GLib
from atspi_client import PROGRAM, describe, has_owner, session, wait_for

# The button's centre on the screen where the X window stands at the screen's top-left corner.
BUTTON_CENTRE = (56, 520)


def find_app():
    """The program on the bus: an application named as its executable."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == os.path.basename(PROGRAM):
            return app
    return None


def children(node):
    node.clear_cache()
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def alert_of(app):
    for child in children(app):
        try:
            if child is not None and child.getRoleName() == "alert":
                return child
        except GLib.Error:
            pass  # a window that went while it was listed
    return None


def press_button(mode, app):
    """On X11 a click, as a user would; on Wayland the button's action, as a screen reader's user
    would: the box then comes up while the program answers the bus."""
    if mode == "x11":
        subprocess.run(["xdotool", "mousemove", *map(str, BUTTON_CENTRE), "click", "1"], timeout=10, check=True)
        return
    frame = children(app)[0]
    button = next(child for child in children(frame) if child.get_accessible_id() == "btnStart")
    button.queryAction().doAction(0)


@contextlib.contextmanager
def started(*command):
    """`command` running, bounded in time, and ended when the block is left."""
    process = subprocess.Popen(["timeout", "300", *command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield process
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()


def report_box(program):
    report = {}
    app = wait_for(find_app, "the program on the accessibility bus", pump=True)
    wait_for(lambda: len(children(app)) == 1, "the main window on the bus", pump=True)
    press_button(sys.argv[1], app)
    alert = wait_for(lambda: alert_of(app), "the box on the bus", pump=True)
    report["windows"] = [child.getRoleName() for child in children(app)]
    report["alert"] = describe(alert)
    inside = children(alert)
    report["children"] = [describe(child) for child in inside]
    report["texts"] = [child.queryText().getText(0, -1) for child in inside if child.getRoleName() == "label"]
    action = next(child for child in inside if child.getRoleName() == "push button").queryAction()
    report["ok_actions"] = [action.getName(i) for i in range(action.nActions)]
    report["ok_pressed"] = action.doAction(0)
    wait_for(lambda: alert_of(app) is None, "the box to leave the bus", pump=True)
    report["windows_after"] = [child.getRoleName() for child in children(app)]
    report["running_after"] = program.poll() is None
    return report


def main():
    with started("/usr/libexec/at-spi-bus-launcher", "--a11y=1"):
        wait_for(lambda: has_owner(session(), "org.a11y.Bus"), "the bus launcher")
        with started(PROGRAM) as program:
            report = report_box(program)
    print(json.dumps(report))


if __name__ == "__main__":
    main()
