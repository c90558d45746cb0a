"""A storm of input at the real window: clicks, keys with and without modifiers, resizes, hiding
and showing, sent while runs are under way and between them. The program must come out of it
alive, answering, with every pixel of its bitmap filled, having run no run for input made
during a run, and holding no more memory than before."""
import os
import sys
import unittest

from tarrowby_test.display import blend, near
from tarrowby_test.window import BUTTON_CENTRE, CLIENT, FILL, IMAGE, RUN_CAPTION, CaptionLog, MainWindowCase

XCLOSE = os.environ.get("XCLOSE", "")
# Sanitizer builds hold freed memory back in a quarantine: their resident size says nothing here.
SANITIZED = os.environ.get("TARROWBY_SANITIZED", "OFF").upper() in ("1", "ON", "TRUE", "YES")

# Keys that must not start a run: activation keys with a modifier, and keys that are not
# activation keys at all.
IDLE_KEYS = ["shift+space", "ctrl+Return", "alt+Return", "shift+Return", "ctrl+space", "super+Return",
             "shift+KP_Enter", "ctrl+alt+space", "Tab", "Escape", "a", "F5", "Left", "shift+Tab"]
# Keys that start a run when the button has the focus and no run is under way.
RUN_KEYS = ["Return", "space", "KP_Enter"]
# Places in the client area that are not the button: the image area, both labels, empty space.
OFF_BUTTON = [(5, 5), (320, 240), (639, 479), (200, 510), (300, 535), (620, 560), (120, 520)]
# Sizes the window is given between runs, in even and in odd rounds.
RESIZES = [((320, 240), (900, 700)), ((420, 300), (800, 650))]
ROUNDS = 6
CLICKS_IN_BURST = 25


class InputStormTest(MainWindowCase):
    def setUp(self):
        super().setUp()
        self.sent = {"clicks": 0, "keys": 0, "resizes": 0, "hide/show": 0}

    def xdotool(self, *args):
        self.server.run("xdotool", *map(str, args))

    def focus(self):
        return ["windowfocus", "--sync", self.window.id]

    def burst(self, with_resize):
        """A chain that clicks the button once, starting a run, and then, while that run holds
        the program, clicks it again and again and presses activation keys."""
        x, y = self.window.at(*BUTTON_CENTRE)
        # xdotool's "click" waits between press and release; plain presses and releases do not,
        # so that the whole burst lands while the run it follows is still under way.
        chain = self.focus() + ["mousemove", x, y, "mousedown", 1, "mouseup", 1,
                                *["mousedown", 1, "mouseup", 1] * CLICKS_IN_BURST,
                                "key", "--delay", 0, *RUN_KEYS * 3, *IDLE_KEYS[:4]]
        self.sent["clicks"] += 1 + CLICKS_IN_BURST
        self.sent["keys"] += 3 * len(RUN_KEYS) + 4
        if with_resize:
            chain += ["windowsize", self.window.id, 500, 400, "windowsize", self.window.id, *CLIENT]
            self.sent["resizes"] += 2
        return chain

    def between_runs(self, round_number):
        """Input while no run is under way that must start none: keys with modifiers and keys
        that activate nothing, clicks off the button and with other mouse buttons, a press on
        the button released outside it, the wheel; and resizes and hiding and showing."""
        x, y = self.window.at(*BUTTON_CENTRE)
        chain = self.focus() + ["key", "--delay", 0, *IDLE_KEYS]
        self.sent["keys"] += len(IDLE_KEYS)
        for cx, cy in OFF_BUTTON:
            chain += ["mousemove", *self.window.at(cx, cy), "click", 1]
        chain += ["mousemove", x, y, "click", 3, "click", 2, "click", 4, "click", 5,
                  "mousedown", 1, "mousemove", *self.window.at(300, 300), "mouseup", 1]
        self.sent["clicks"] += len(OFF_BUTTON) + 5
        small, large = RESIZES[round_number % 2]
        chain += ["windowsize", self.window.id, *small, "windowsize", self.window.id, *large,
                  "windowminimize", self.window.id, "windowunmap", "--sync", self.window.id,
                  "windowmap", "--sync", self.window.id, "windowsize", self.window.id, *CLIENT]
        self.sent["resizes"] += 3
        self.sent["hide/show"] += 1
        self.xdotool(*chain)

    def test_a_storm_of_input_leaves_the_program_whole(self):
        window = self.window
        # The bitmap's storage, its drawing copy and the fonts are made by the first run and paint.
        window.run_once()
        away, _ = window.hover_looks()

        # Storm: each round starts a run and fires a burst at it, then sends input between runs;
        # every other round also starts a run by key and resizes and hides the window during it.
        for round_number in range(ROUNDS):
            self.xdotool(*self.burst(with_resize=round_number % 2 == 0))
            window.wait_until_idle()
            self.between_runs(round_number)
            if round_number % 2 == 1:
                self.xdotool(*self.focus(), "key", "Return", "windowsize", window.id, 450, 350,
                             "windowunmap", "--sync", window.id, "windowmap", "--sync", window.id,
                             "windowsize", window.id, *CLIENT)
                self.sent["keys"] += 1
                self.sent["resizes"] += 2
                self.sent["hide/show"] += 1
            window.wait_until_idle()
            if round_number == 1:
                # Every kind of input and every window size has been handled once: from here on
                # the rounds repeat, and memory must stay put.
                resident_before = window.resident_kib()

        # Input made during a run starts no run of its own. Each run sets the caption when it ends,
        # so the caption log counts the runs. The burst renames the window last: a run's caption
        # after that rename shows that the run the burst's first click started ended after the
        # whole burst was sent. The pointer, moved off the button then, shows by the button's look
        # when everything before it has been handled; a second rename closes the count. One run,
        # with room for one more should the last input slip in just as the run ends; were the
        # input made during the run not dropped, it would run dozens.
        judged = []
        with CaptionLog(window) as log:
            for burst in range(6):
                sent, counted = f"burst-{burst}-sent", f"burst-{burst}-counted"
                before = window.labels(window.shot())
                self.xdotool(*self.burst(with_resize=False), "set_window", "--name", sent, window.id)
                window.wait_for_labels_to_change(before)
                window.leave_button(away)
                entries = log.mark(counted)
                runs = entries[entries.index(sent) + 1:].count(RUN_CAPTION)
                if runs == 0:
                    continue  # the burst outlasted its run (a busy machine): it tells nothing
                judged.append(runs)
                self.assertLessEqual(runs, 2, f"{runs} runs for a burst of {CLICKS_IN_BURST} clicks sent during one")
                if len(judged) == 3:
                    break
        self.assertGreaterEqual(len(judged), 2, "too few bursts landed inside a run")

        # Alive, the window whole again, and answering: one more click runs.
        self.assertIsNone(self.program.process.poll(), "the program ended")
        self.assertEqual(tuple(self.server.geometry(window.id)[2:]), CLIENT)
        self.server.run("xdotool", "set_window", "--name", "Form1", window.id)
        image = window.run_once()
        self.assertEqual(window.title(), RUN_CAPTION)
        # The whole image area shows the fill word over the background, and nothing beyond it.
        background = window.background(image)
        red = blend(FILL, background)
        left, top = window.at(0, 0)
        wrong = [(px - left, py - top) for py in range(top, top + IMAGE[1]) for px in range(left, left + IMAGE[0])
                 if not near(image.pixel(px, py), red)]
        self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels of the image area are not the blended red {red}")
        self.assertEqual(image.pixel(*window.at(IMAGE[0], 100)), background)

        window.wait_until_idle()
        resident_after = window.resident_kib()
        print(f"\nstorm: {self.sent['clicks']} clicks, {self.sent['keys']} keys, {self.sent['resizes']} resizes, "
              f"{self.sent['hide/show']} hide/show; runs of the bursts judged {judged}; "
              f"resident {resident_before} -> {resident_after} KiB", file=sys.stderr)
        if not SANITIZED:
            self.assertLess(resident_after - resident_before, 512, "resident memory grew")

        # And it still closes as it should.
        self.server.run(XCLOSE, window.id)
        code, err = self.program.wait()
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main()
