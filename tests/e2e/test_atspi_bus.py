"""The AT-SPI objects at the level of the bus, against callers that send anything: each case runs
bus_client.py in a D-Bus session of its own with the accessibility bus launcher, the real program
on a private Xvfb (or Weston on it), and judges what the client saw."""
import os
import unittest

from tarrowby_test import a11y

PROGRAM = os.environ.get("TARROWBY", "")
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bus_client.py")


def run_client(mode, program=PROGRAM, **options):
    return a11y.run_client(CLIENT, mode, env={"TARROWBY": program}, **options)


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

    def test_a_launcher_answering_with_wrong_types_is_survived(self):
        report = run_client("fake")
        self.assertFalse(report["ran_address"])
        self.assertTrue(report["still_running"])
        self.assertLess(report["latency"], report["latency_before"] + 1)
        # One question at a time, a quarter of a second apart at the closest, however many signals.
        self.assertLessEqual(report["flood_questions"], 2 + report["flood_seconds"] / 0.25)
