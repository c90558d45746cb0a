"""startup_memory's rules, on a scripted screen and clock: when a window counts as settled, and
how a peer's figures are set against the first program's."""
import importlib.machinery
import importlib.util
import os
import unittest

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup_memory")
loader = importlib.machinery.SourceFileLoader("startup_memory", PATH)
sm = importlib.util.module_from_spec(importlib.util.spec_from_loader("startup_memory", loader))
loader.exec_module(sm)


class FakeTime:
    """A clock that moves only when the code under test sleeps."""

    def __init__(self):
        self.now = 100.0

    def monotonic(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds


class ScriptedScreen:
    """Shows, from each instant on (ms after `start`), the picture given for it."""

    def __init__(self, clock, start, script):
        self.clock, self.start, self.script = clock, start, script

    def rows(self):
        elapsed_ms = (self.clock.now - self.start) * 1000
        return [picture for at, picture in self.script if at <= elapsed_ms][-1]


class Running:
    def poll(self):
        return None


class FirstFrame(unittest.TestCase):
    def setUp(self):
        self.real_time = sm.time
        sm.time = self.clock = FakeTime()

    def tearDown(self):
        sm.time = self.real_time

    def test_first_frame_is_the_first_showing_of_the_picture_the_screen_keeps(self):
        cases = [
            ("painted at once", [(0, "empty"), (30, "final")], 30),
            ("background first, widgets later", [(0, "empty"), (20, "background"), (36, "final")], 36),
            ("a repaint flickers, then the picture comes back", [(0, "empty"), (24, "final"), (26, "other"),
                                                                 (40, "final")], 24),
            ("a late change after a first picture", [(0, "empty"), (20, "first"), (300, "final")], 300),
        ]
        for name, script, expected_ms in cases:
            with self.subTest(name):
                start = self.clock.now
                screen = ScriptedScreen(self.clock, start, script)
                frame = sm.first_frame_ms(screen, Running(), start, "empty")
                self.assertAlmostEqual(frame, expected_ms, delta=2.5)


class PeerFigures(unittest.TestCase):
    @staticmethod
    def rounds(frames, peaks):
        return [{"first_frame_ms": f, "peak_rss_before_runs_kb": p, "peak_rss_kb": p,
                 "rss_after_run_kb": {run: p for run in range(1, sm.RUNS + 1)}} for f, p in zip(frames, peaks)]

    def test_ratios_are_medians_of_per_round_ratios(self):
        # Per round ours / peer is 0.5, 3.0, 0.5: median 0.5; the ratio of the medians would be 1.0.
        ours = self.rounds([10, 30, 20], [100, 100, 100])
        peer = self.rounds([20, 10, 40], [200, 50, 200])
        r = sm.ratios(ours, peer)
        self.assertAlmostEqual(r["first_frame_ratio"], 0.5)
        self.assertAlmostEqual(r["peak_rss_ratio"], 0.5)

    def test_growth_is_run_10_less_run_2(self):
        rounds = self.rounds([10, 10, 10], [100, 100, 100])
        for r, grown in zip(rounds, (8, 0, 4)):
            r["rss_after_run_kb"][1] = 50  # a first run may still grow memory; it does not count
            r["rss_after_run_kb"][sm.RUNS] += grown
        self.assertEqual(sm.summary(rounds)["rss_growth_run2_to_run10_kb"], 4)


if __name__ == "__main__":
    unittest.main()
