"""The real program under odd and broken locale settings: it starts, a click runs, and the lines
use the time separator by the rule: one character as it is, nothing where the setting is empty,
the colon where it cannot be read, is longer than one character or is a unit suffix.

The lines are told apart by the width of their ink: the four separators of a line make it wider
or narrower than the line with colons, and a line with the colon matches the reference line.

A locale in a codeset other than UTF-8 must show what its UTF-8 twin shows: with the clock held
still, the lines of the two runs are compared pixel for pixel. A Japanese or Chinese locale, whose
fonts sort a CJK font first, must show the C locale's text with its colons on the C locale's rows:
the width of the lines' ink tells the colons, and a line moved by the metrics of a CJK font that
draws none of it stands on other rows. The suite's own fonts (tests/support/fonts.conf.in) give a
CJK font without digits; a desktop's CJK font may rightly draw the digits too, as GTK lets it."""
import os
import shutil
import subprocess
import tempfile
import unittest

from tarrowby_test.display import XServer
from tarrowby_test.program import Program
from tarrowby_test.window import LABEL1, LABEL2, MainWindow

PROGRAM = os.environ.get("TARROWBY", "")
TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "locales", "time_only.in")
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# A time without "@" stands still; the program's monotonic clock (SDL's timers) runs on.
STILL = {"FAKETIME": "2026-12-15 08:20:55", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
if os.environ.get("TARROWBY_SANITIZED", "OFF").upper() in ("1", "ON", "TRUE", "YES"):
    # libfaketime then loads before the sanitizer's run-time, which it accepts only when told so.
    STILL["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"

# (case, locale settings, time format of a locale built for the case or None, separator shown)
CASES = [
    ("unknown name in LC_ALL", {"LC_ALL": "xx_NOWHERE.UTF-8"}, None, ":"),
    ("unknown name in LANG", {"LANG": "xx_NOWHERE.UTF-8"}, None, ":"),
    ("no hour or minute field", {"LC_ALL": "tb_SECONDS.UTF-8"}, "%S", ":"),
    ("separator of two characters", {"LC_ALL": "tb_DOUBLE.UTF-8"}, "%H::%M::%S", ":"),
    ("empty separator", {"LC_ALL": "tb_EMPTY.UTF-8"}, "%H%M%S", ""),
    ("another single character", {"LANG": "tb_LETTER.UTF-8"}, "%Hh%Mh%S", "h"),
    # ja_JP's format: the hour sign is a unit, not a separator.
    ("hour, minute and second signs", {"LC_ALL": "tb_UNITS.UTF-8"}, "%H<U6642>%M<U5206>%S<U79D2>", ":"),
]
# (case, locale name, time format, codeset, whether the separator is the colon): each is built in
# its codeset and in UTF-8.
CODESET_CASES = [
    ("Latin-1 middle dot", "tb_DOT", "%H<U00B7>%M<U00B7>%S", "ISO-8859-1", False),
    ("Latin-1 A tilde and copyright sign: two characters", "tb_TILDE", "%H<U00C3><U00A9>%M<U00C3><U00A9>%S",
     "ISO-8859-1", True),
    ("GB2312 hour sign, no second field", "tb_HOUR", "%H<U65F6>%M", "GB2312", False),
    ("GB18030 zh_CN format", "tb_ZH", "%H<U65F6>%M<U5206>%S<U79D2>", "GB18030", True),
]
# Locales whose time format puts unit signs after the fields (so the lines keep the colon) and
# under which fontconfig sorts a CJK font without Latin letters or digits before the Latin one
# that draws the lines.
CJK_LOCALES = [("ja_JP", "UTF-8"), ("zh_CN", "UTF-8")]
CJK_FONT = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
# Ink widths of two lines with the same separator differ by the glyphs at their ends; four
# separators of another width move a line by far more.
SAME = 4
APART = 10


def build_locale(folder, source, name, time_format, codeset):
    """Builds the locale `name` (its LC_TIME alone) with `time_format` in `codeset` in `folder`."""
    path = os.path.join(folder, name + ".src")
    with open(path, "w") as out:
        out.write(source.replace("@T_FMT@", time_format))
    # localedef warns that the other categories are missing (exit code 1) and builds it.
    result = subprocess.run(["timeout", "120", "localedef", "-i", path, "-f", codeset, os.path.join(folder, name)],
                            capture_output=True, text=True)
    if result.returncode > 1 or not os.path.exists(os.path.join(folder, name, "LC_TIME")):
        raise RuntimeError(f"localedef could not build {name}: {result.stderr}")


class OddLocaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="tarrowby-locales-")
        with open(TEMPLATE) as template:
            source = template.read()
        for _, settings, time_format, _ in CASES:
            if time_format is not None:
                build_locale(cls.locales, source, next(iter(settings.values())), time_format, "UTF-8")
        for _, name, time_format, codeset, _ in CODESET_CASES:
            for charset in (codeset, "UTF-8"):
                build_locale(cls.locales, source, f"{name}.{charset}", time_format, charset)
        for name, codeset in CJK_LOCALES:
            result = subprocess.run(["timeout", "120", "localedef", "-i", name, "-f", codeset,
                                     os.path.join(cls.locales, f"{name}.{codeset}")], capture_output=True, text=True)
            if result.returncode > 1:
                raise RuntimeError(f"localedef could not build {name}.{codeset}: {result.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales)

    def run_once(self, server, settings, preload=None):
        """The window and its screenshot once a run of the program under `settings` is over."""
        with Program(server, PROGRAM, env=dict(settings, LOCPATH=self.locales), preload=preload) as program:
            window = MainWindow(server, program)
            window.run_once()
            image = window.settled_shot()
            self.assertIsNone(program.process.poll())
            return window, image

    def line_widths(self, server, settings):
        """Ink widths of both result lines after one run of the program under `settings`."""
        window, image = self.run_once(server, settings)
        return [window.ink_width(image, rect) for rect in (LABEL1, LABEL2)]

    def still_lines(self, server, locale):
        """The pixels of both result lines of a run under `locale`, the clock standing still."""
        window, image = self.run_once(server, dict(STILL, LC_ALL=locale), preload=FAKETIME)
        return window.labels(image)

    @staticmethod
    def clean_environment(server):
        """Only the settings of each case reach the program."""
        server.env = {k: v for k, v in server.env.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}

    def test_the_separator_follows_the_rule(self):
        with XServer() as server:
            self.clean_environment(server)
            colon = self.line_widths(server, {"LC_ALL": "C"})
            for case, settings, _, separator in CASES:
                with self.subTest(case):
                    widths = self.line_widths(server, settings)
                    for width, reference in zip(widths, colon):
                        if separator == ":":
                            self.assertLessEqual(abs(width - reference), SAME, (widths, colon))
                        elif separator == "":
                            self.assertLess(width, reference - APART, (widths, colon))
                        else:
                            self.assertGreater(width, reference + APART, (widths, colon))

    def test_a_codeset_locale_shows_what_its_utf8_twin_shows(self):
        self.assertTrue(os.path.exists(FAKETIME), "libfaketime is missing: scripts/setup installs it")
        with XServer() as server:
            self.clean_environment(server)
            colon = self.still_lines(server, "C")
            for case, name, _, codeset, is_colon in CODESET_CASES:
                with self.subTest(case):
                    twin = self.still_lines(server, f"{name}.UTF-8")
                    self.assertEqual(twin == colon, is_colon, "the UTF-8 twin shows the separator by the rule")
                    lines = self.still_lines(server, f"{name}.{codeset}")
                    differing = sum(p != q for line, other in zip(lines, twin) for p, q in zip(line, other))
                    self.assertEqual(differing, 0, f"pixels of the {codeset} locale's lines unlike its UTF-8 twin's")

    def test_cjk_locales_draw_the_lines_where_the_c_locale_does(self):
        self.assertTrue(os.path.exists(FAKETIME), "libfaketime is missing: scripts/setup installs it")
        self.assertTrue(os.path.exists(CJK_FONT), "the CJK font is missing: scripts/setup installs fonts-droid-fallback")
        with XServer() as server:
            self.clean_environment(server)
            colon = self.still_ink(server, "C")
            for name, codeset in CJK_LOCALES:
                with self.subTest(name):
                    ink = self.still_ink(server, f"{name}.{codeset}")
                    for (width, rows), (reference_width, reference_rows) in zip(ink, colon):
                        # The same text with its colons: as wide as the C locale's, give or take
                        # the glyphs at its ends; a line moved down by the CJK font's metrics
                        # (which draws none of it) stands on other rows.
                        self.assertLessEqual(abs(width - reference_width), SAME, (ink, colon))
                        self.assertEqual(rows, reference_rows, f"the lines under {name} on other rows than the C locale's")

    def still_ink(self, server, locale):
        """(ink width, (first row, last row) of ink) of both result lines of a run under `locale`,
        the clock standing still."""
        window, image = self.run_once(server, dict(STILL, LC_ALL=locale), preload=FAKETIME)
        ink = []
        for rect in (LABEL1, LABEL2):
            rows = image.ink_rows(*window.form_at(*rect[:2]), *window.form_at(*rect[2:]), window.background(image))
            ink.append((window.ink_width(image, rect), (min(rows), max(rows)) if rows else None))
        return ink


if __name__ == "__main__":
    unittest.main()
