"""The real program under odd and broken locale settings: it starts, a click runs, and the lines
use the time separator by the rule: one character as it is, nothing where the setting is empty,
the colon where it cannot be read, is longer than one character or is a unit suffix.

The lines are told apart by the width of their ink: the four separators of a line make it wider
or narrower than the line with colons, and a line with the colon matches the reference line."""
import os
import shutil
import subprocess
import tempfile
import unittest

from xsession import Program, XServer
from xwindow import LABEL1, LABEL2, MainWindow

PROGRAM = os.environ.get("TARROWBY", "")
TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "locales", "time_only.in")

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
# Ink widths of two lines with the same separator differ by the glyphs at their ends; four
# separators of another width move a line by far more.
SAME = 4
APART = 10


class OddLocaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="tarrowby-locales-")
        with open(TEMPLATE) as template:
            source = template.read()
        for _, settings, time_format, _ in CASES:
            if time_format is None:
                continue
            name = next(iter(settings.values()))
            path = os.path.join(cls.locales, name.split(".")[0] + ".src")
            with open(path, "w") as out:
                out.write(source.replace("@T_FMT@", time_format))
            # localedef warns that the other categories are missing (exit code 1) and builds it.
            result = subprocess.run(["timeout", "60", "localedef", "-i", path, "-f", "UTF-8",
                                     os.path.join(cls.locales, name)], capture_output=True, text=True)
            if result.returncode > 1 or not os.path.exists(os.path.join(cls.locales, name, "LC_TIME")):
                raise RuntimeError(f"localedef could not build {name}: {result.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales)

    def line_widths(self, server, settings):
        """Ink widths of both result lines after one run of the program under `settings`."""
        with Program(server, PROGRAM, env=dict(settings, LOCPATH=self.locales)) as program:
            window = MainWindow(server, program)
            image = window.run_once()
            self.assertIsNone(program.process.poll())
            return [window.ink_width(image, rect) for rect in (LABEL1, LABEL2)]

    def test_the_separator_follows_the_rule(self):
        with XServer() as server:
            # Only the settings of each case reach the program.
            server.env = {k: v for k, v in server.env.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}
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


if __name__ == "__main__":
    unittest.main()
