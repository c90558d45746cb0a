"""The window as a screen reader sees it over AT-SPI2: each case runs a client (atspi_client.py)
in a D-Bus session of its own with the accessibility bus launcher, on a private Xvfb and a private
runtime directory, and judges what the client saw. One case runs the program as a client of Weston on
that Xvfb."""
import os
import re
import unittest

from tarrowby_test import a11y

PROGRAM = os.environ.get("TARROWBY", "")
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")
KP_ENTER = 0xFF8D
LINE = re.compile(r"^\d\d:\d\d:\d\d \d\d\d  \d\d:\d\d:\d\d \d\d\d$")
SHOWN = ["enabled", "sensitive", "showing", "visible"]
# What a reader hears when the program joins the bus with its window active: the window, then the
# button that has the focus, as GTK tells it.
JOIN = [["window:activate", "Form1", 0], ["object:state-changed:active", "Form1", 1],
        ["object:state-changed:focused", "btnStart", 1], ["focus:", "btnStart", 0]]


def run_client(mode, **options):
    return a11y.run_client(CLIENT, mode, wayland=mode.endswith("wayland"), env={"TARROWBY": PROGRAM}, **options)


@unittest.skipUnless(PROGRAM, "TARROWBY names the program")
class AccessibleWindow(unittest.TestCase):
    def test_tree_action_and_events_with_the_bus_on_at_start(self):
        report = run_client("on")
        self.assertEqual(report["app"], {"role": "application", "children": 1})
        self.assertEqual(report["frame"], {"role": "frame", "name": "Form1", "id": "Form1",
                                           "states": sorted(SHOWN + ["active"])})
        self.assertEqual(report["children"], [
            {"role": "image", "name": "Picture, 640 by 480 pixels: empty", "id": "Image1", "states": SHOWN},
            {"role": "push button", "name": "btnStart", "id": "btnStart",
             "states": sorted(SHOWN + ["focusable", "focused"])},
            {"role": "label", "name": "Label1", "id": "Label1", "states": SHOWN},
            {"role": "label", "name": "Label2", "id": "Label2", "states": SHOWN},
        ])
        # The window stands at the screen's top-left corner: screen and window coordinates agree.
        self.assertEqual(report["button_screen"], [16, 496, 80, 49])
        self.assertEqual(report["button_window"], [16, 496, 80, 49])
        self.assertEqual(report["hit"], "btnStart")
        self.assertEqual(report["actions"], ["click"])
        self.assertIn("live:polite", report["label_attributes"])

        # The action is answered, then run; the lines are read through Text and by name.
        self.assertTrue(report["do_action"])
        for text in report["texts"]:
            self.assertRegex(text, LINE)
        self.assertEqual(report["names"], report["texts"])
        self.assertEqual(report["character_counts"], [len(t) for t in report["texts"]])
        self.assertNotIn("busy", report["frame_after"]["states"])

        def kinds(ident):
            return [(e["type"], e["detail1"], e["data"]) for e in report["events"] if e["id"] == ident]

        for label, old, new in (("Label1", "Label1", report["texts"][0]), ("Label2", "Label2", report["texts"][1])):
            with self.subTest(label=label):
                self.assertEqual(kinds(label), [("object:text-changed:delete", 0, old),
                                                ("object:text-changed:insert", 0, new),
                                                ("object:property-change:accessible-name", 0, new)])
        frame = kinds("Form1")
        busy = [e for e in frame if e[0] == "object:state-changed:busy"]
        self.assertEqual(busy, [("object:state-changed:busy", 1, None), ("object:state-changed:busy", 0, None)])
        # Busy from before the first line until after the last.
        order = [(e["type"], e["id"]) for e in report["events"]]
        self.assertLess(order.index(("object:state-changed:busy", "Form1")),
                        order.index(("object:text-changed:insert", "Label1")))
        self.assertGreater(len(order) - 1 - order[::-1].index(("object:state-changed:busy", "Form1")),
                           order.index(("object:text-changed:insert", "Label2")))
        self.assertIn(("window:deactivate", 0, None), frame)
        self.assertIn(("window:activate", 0, None), frame)

        # A reader that was listening before the program came is told of its window and its focus.
        self.assertEqual(report["join"], JOIN)
        # The result lines reach a reader without an announcement event as the focused button's
        # new description, which Orca 43 reads out; the lines read by unit as they are shown.
        told = ". ".join(report["texts"])
        self.assertEqual(report["button_description"], told)
        self.assertEqual(report["image_after"], "Picture, 640 by 480 pixels: half-transparent red")
        self.assertIn(("object:property-change:accessible-description", 0, told), kinds("btnStart"))
        line = report["texts"][0]
        self.assertEqual(report["units"], {
            "char": [[line[0], 0, 1], [line[10], 10, 11], [line[14], 14, 15]],
            "word": [[line[0:8], 0, 8], [line[9:12], 9, 12], [line[14:22], 14, 22]],
            "sentence": [[line, 0, 26]] * 3, "line": [[line, 0, 26]] * 3,
            "word start": [[line[0:9], 0, 9], [line[9:14], 9, 14]], "line start": [[line, 0, 26]] * 2,
            "after word": [line[9:14], 9, 14], "before word": [line[0:9], 0, 9]})

    def test_the_result_is_an_announcement_where_a_reader_takes_that_event(self):
        report = run_client("announce")
        self.assertEqual(report["join"], JOIN)
        self.assertEqual(report["announced"], [["Label1", 1, ". ".join(report["texts"])]])
        self.assertEqual(report["button_description"], "")

    def test_the_native_wayland_window_is_on_the_bus_with_extents_relative_to_its_content(self):
        report = run_client("wayland")
        self.assertEqual(report["app"], {"role": "application", "children": 1})
        # Weston gives the new window the keyboard focus of its seat.
        self.assertEqual(report["frame"], {"role": "frame", "name": "Form1", "id": "Form1",
                                           "states": sorted(SHOWN + ["active"])})
        self.assertEqual([(c["role"], c["id"]) for c in report["children"]],
                         [("image", "Image1"), ("push button", "btnStart"), ("label", "Label1"), ("label", "Label2")])
        # Wayland does not say where a window is: both coordinate systems start at the top-left of
        # the content, below libdecor's title bar, as at the screen's corner on X11.
        self.assertEqual(report["button_screen"], [16, 496, 80, 49])
        self.assertEqual(report["button_window"], [16, 496, 80, 49])
        self.assertEqual(report["hit"], "btnStart")
        self.assertTrue(report["do_action"])
        for text in report["texts"]:
            self.assertRegex(text, LINE)
        inserted = [e["data"] for e in report["events"]
                    if e["type"] == "object:text-changed:insert" and e["id"] in ("Label1", "Label2")]
        self.assertEqual(inserted, report["texts"])
        self.assertEqual(report["join"], JOIN)
        self.assertEqual(report["button_description"], ". ".join(report["texts"]))

    def test_keys_reach_a_screen_reader_first_and_those_it_takes_never_reach_the_window(self):
        for mode in ("keys", "keys-wayland"):
            with self.subTest(mode):
                report = run_client(mode)
                codes = report["keycodes"]
                heard = report["heard"][next(i for i, k in enumerate(report["heard"]) if k[1] == KP_ENTER):]
                # Press and release each, with the keycodes of the display's keymap, in order.
                self.assertEqual(heard, [[True, KP_ENTER, codes["KP_Enter"], "KP_Enter"],
                                         [False, KP_ENTER, codes["KP_Enter"], "KP_Enter"],
                                         [True, 32, codes["space"], " "], [False, 32, codes["space"], " "]])
                # KP_Enter, taken by the listener, ran nothing; Space, let go, ran once.
                self.assertEqual(report["runs_after_kp_enter"], 0)
                self.assertEqual(report["runs"], 1)

    def test_extents_are_in_device_pixels_on_a_scaled_screen(self):
        report = run_client("on", screen="2048x1536x24", resources="Xft.dpi: 192\n")
        self.assertEqual(report["button_screen"], [32, 992, 160, 98])
        self.assertEqual(report["button_window"], [32, 992, 160, 98])
        self.assertEqual(report["hit"], "btnStart")

    def test_joins_when_switched_on_after_the_window_is_up_and_leaves_when_switched_off(self):
        report = run_client("late")
        self.assertFalse(report["on_bus_while_off"])
        self.assertEqual(report["after_switch"]["name"], "Form1")
        self.assertEqual(report["button_after_switch"]["id"], "btnStart")
        self.assertTrue(report["left"])

    def test_starts_no_bus_and_joins_one_that_comes_later(self):
        report = run_client("absent")
        self.assertFalse(report["launcher_started"])
        self.assertEqual(report["after_launcher"]["name"], "Form1")


if __name__ == "__main__":
    unittest.main()
