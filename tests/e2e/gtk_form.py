#!/usr/bin/python3
"""The program's window made in GTK 3, for comparing what a screen reader makes of each: a 640 x 480
image area, the button "btnStart" and the labels "Label1" and "Label2" where the form has them, the
caption "Form1". The button fills the bitmap a hundred times over, putting the start and end time
of each half into a label as "hh:nn:ss zzz  hh:nn:ss zzz", and sets the caption to the bitmap's row
pitch in bytes, as the program does. Runs under X11 or Wayland (GDK_BACKEND), with GTK's own
accessibility bridge. FORM_TITLE, if set, gives another caption (a second window to switch to)."""
import datetime
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402
import cairo  # noqa: E402

WIDTH, HEIGHT = 640, 480
PASSES = 100
CSS = b"""window { background-color: #f0f0f0; }
label { font-size: 14px; color: black; }
button label { font-size: 12px; }"""


def now():
    return datetime.datetime.now()


def stamp(moment):
    return moment.strftime("%H:%M:%S ") + f"{moment.microsecond // 1000:03d}"


class Form:
    def __init__(self):
        css = Gtk.CssProvider()
        css.load_from_data(CSS)
        self.window = Gtk.Window(title=os.environ.get("FORM_TITLE", "Form1"), resizable=False)
        self.window.get_style_context().add_provider_for_screen(
            self.window.get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
        self.window.move(0, 0)
        self.window.connect("destroy", Gtk.main_quit)
        self.bitmap = cairo.ImageSurface(cairo.FORMAT_ARGB32, WIDTH, HEIGHT)

        fixed = Gtk.Fixed()
        fixed.set_size_request(649, 589)
        self.window.add(fixed)
        self.image = Gtk.DrawingArea()
        self.image.connect("draw", self.draw)
        self.button = Gtk.Button(label="btnStart")
        self.button.connect("clicked", self.run)
        self.labels = [Gtk.Label(label="Label1", xalign=0.0), Gtk.Label(label="Label2", xalign=0.0)]
        for widget, (x, y, w, h) in ((self.image, (0, 0, WIDTH, HEIGHT)), (self.button, (16, 496, 80, 49)),
                                     (self.labels[0], (144, 504, 337, 15)), (self.labels[1], (144, 528, 329, 15))):
            widget.set_size_request(w, h)
            fixed.put(widget, x, y)
        self.window.show_all()
        self.button.grab_focus()

    def draw(self, _widget, context):
        context.set_source_surface(self.bitmap, 0, 0)
        context.paint()
        return False

    def fill(self):
        context = cairo.Context(self.bitmap)
        context.set_operator(cairo.OPERATOR_SOURCE)
        context.set_source_rgba(1.0, 0.0, 0.0, 0.5)
        for _ in range(PASSES):
            context.paint()
        self.bitmap.flush()

    def run(self, _button):
        for label in self.labels:
            start = now()
            self.fill()
            label.set_text(f"{stamp(start)}  {stamp(now())}")
        self.image.queue_draw()
        self.window.set_title(str(self.bitmap.get_stride()))


if __name__ == "__main__":
    Form()
    Gtk.main()
    sys.exit(0)
