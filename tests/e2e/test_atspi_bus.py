"""The AT-SPI objects at the level of the bus, against callers that send anything: each case runs
bus_client.py in a D-Bus session of its own with the accessibility bus launcher, the real program
on a private Xvfb (or Weston on it), and judges what the client saw."""
import os
import unittest

from tarrowby_test import a11y

PROGRAM = os.environ.get("TARROWBY", "")
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bus_client.py")


def run_client(mode, program=PROGRAM, env=None, **options):
    return a11y.run_client(CLIENT, mode, env=env or {"TARROWBY": program}, **options)


@unittest.skipUnless(PROGRAM, "TARROWBY names the program")
class EveryCall(unittest.TestCase):
    def test_every_call_is_answered_and_the_program_stays_on_the_bus(self):
        report = run_client("table")
        self.assertEqual(report["failures"], [])
        # The application, the window and its four controls, each with its interfaces' methods.
        self.assertEqual(report["objects"], 6)
        self.assertGreater(report["calls"], 500)
        self.assertTrue(report["still_running"])

    def test_names_and_a_locale_that_are_not_utf8_are_sent_as_valid_text(self):
        report = run_client("odd-names")
        self.assertEqual(report["failures"], [])
        self.assertEqual(report["name"], ["Tarrowby\ufffd"])
        self.assertEqual(report["locale"], ["de_DE.UTF-8\ufffd"])
        self.assertTrue(report["still_running"])


if __name__ == "__main__":
    unittest.main()


@unittest.skipUnless(PROGRAM, "TARROWBY names the program")
class HostileBus(unittest.TestCase):
    def test_a_stopped_bus_daemon_never_holds_the_window(self):
        report = run_client("stopped")
        # A click shows its result as soon as the run is over, whether the daemon stopped before the
        # program joined the bus or while it was on it.
        self.assertLess(report["latency_joining"], report["run_joining"] + 1)
        self.assertLess(report["latency_joined"], report["latency_running"] + 1)
        self.assertTrue(report["alive"])

    def test_a_flood_of_spoofed_status_signals_is_ignored(self):
        report = run_client("flood")
        self.assertLess(report["latency"], report["latency_before"] + 1)
        self.assertTrue(report["alive"])
        self.assertEqual(report["children"], 1)

    def test_the_bus_named_by_at_spi_bus_address_is_joined_and_no_other_kind(self):
        report = run_client("address")
        self.assertEqual(report["windows"], 1)
        self.assertFalse(report["ran_address"])
        self.assertEqual(report["still_running"], [True, True])

    def test_a_launcher_answering_with_wrong_types_is_survived(self):
        report = run_client("fake")
        self.assertFalse(report["ran_address"])
        self.assertTrue(report["still_running"])
        self.assertLess(report["latency"], report["latency_before"] + 1)
        # One question at a time, a quarter of a second apart at the closest, however many signals.
        self.assertLessEqual(report["flood_questions"], 2 + report["flood_seconds"] / 0.25)


@unittest.skipUnless(PROGRAM, "TARROWBY names the program")
class KeysAndPlaces(unittest.TestCase):
    def test_a_stopped_registry_holds_keys_for_their_bound_only(self):
        for wayland in (False, True):
            with self.subTest("Wayland" if wayland else "X11"):
                report = run_client("keys-stopped", wayland=wayland)
                # Each Space waits a second at most for the registry; the first runs, the others
                # come during its run and are dropped with it.
                self.assertLess(report["seconds"], 5)
                self.assertEqual(report["runs"], 1)
                self.assertTrue(report["alive"])

    def test_a_session_bus_in_a_runtime_folder_others_may_write_to_is_not_joined(self):
        report = run_client("runtime")
        self.assertEqual(report["joined"], {"shared": False, "private": True})
        self.assertIn("XDG_RUNTIME_DIR", report["stderr"]["shared"])
        self.assertEqual(report["stderr"]["shared"].count("\n"), 1, report["stderr"]["shared"])
        self.assertEqual(report["stderr"]["private"], "")


@unittest.skipUnless(PROGRAM, "TARROWBY names the program")
class WhatReadersRelyOn(unittest.TestCase):
    def test_an_action_is_answered_before_it_runs(self):
        report = run_client("order")
        self.assertEqual(report["order"], ["reply", "busy 1", "busy 0"])

    def test_extents_and_hit_tests_in_screen_and_window_coordinates(self):
        # Away from the screen's top-left corner, where the two would agree.
        report = run_client("moved")
        self.assertEqual(report["frame"], {"screen": [200, 150, 649, 589], "window": [0, 0, 649, 589],
                                           "parent": [200, 150, 649, 589]})
        self.assertEqual(report["button"], {"screen": [216, 646, 80, 49], "window": [16, 496, 80, 49],
                                            "parent": [16, 496, 80, 49]})
        self.assertEqual(report["image"], {"screen": [200, 150, 640, 480], "window": [0, 0, 640, 480]})
        self.assertEqual(report["hits"], {"screen": True, "window": True,
                                          "window_point_as_screen": "/org/a11y/atspi/null",
                                          "screen_point_as_window": "/org/a11y/atspi/null"})
        self.assertEqual(report["contains"], [True, True, False, False])
        self.assertEqual(report["label_parent"], [144, 504])
        # The label's characters where the window draws them: the first in the label, moved with the
        # window on the screen; the whole line starting there; the sixth found under its own middle
        # in either coordinates, and nothing there when the window's numbers are taken for the screen.
        self.assertEqual(report["text"], {"first_moved_by": [200, 150], "first_in_label": True,
                                          "whole_in_label": True, "whole_from_first": True,
                                          "offsets": [[5], [5], [-1]], "past_the_end": [0, 0, 0, 0]})

    @unittest.skipUnless(os.environ.get("TARROWBY_UNMAPPABLE"), "TARROWBY_UNMAPPABLE names the failing program")
    def test_under_the_own_error_box_the_window_is_busy_and_refuses_actions(self):
        report = run_client("box", program=PROGRAM, wayland=True,
                            env={"TARROWBY": PROGRAM, "TARROWBY_UNMAPPABLE": os.environ["TARROWBY_UNMAPPABLE"]})
        self.assertEqual(report["first_press"], [True])
        self.assertTrue(report["busy_under_box"])
        self.assertEqual(report["presses_under_box"], [False] * 5)
        self.assertEqual(report["windows_under_box"], 2)
        self.assertEqual(report["ok_press"], [True])
        # The box comes as a new window of the application, takes the focus onto its OK, and goes
        # again, the focus back on the window's button.
        self.assertEqual(report["box_came"], [
            "ChildrenChanged root add 1", "Create w2 0", "Deactivate w1 0", "StateChanged w1 active 0",
            "Activate w2 0", "StateChanged w2 active 1", "StateChanged btnOK focused 1", "Focus btnOK 0"])
        self.assertEqual(report["box_went"], [
            "ChildrenChanged root remove 1", "Destroy w2 0", "Activate w1 0", "StateChanged w1 active 1",
            "StateChanged btnStart focused 1", "Focus btnStart 0"])
        self.assertFalse(report["busy_after_box"])
        self.assertTrue(report["alive"])
        self.assertTrue(report["still_running"])
