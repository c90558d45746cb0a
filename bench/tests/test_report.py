"""report.py on small made-up results: which rows fail the run, which way the peer ratios point,
and that the chart is well-formed SVG whatever the names hold."""
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = os.path.join(HERE, "..", "report.py")
sys.path.insert(0, os.path.join(HERE, ".."))
import report  # noqa: E402

MS = 1e-3


def results(**benchmarks):
    """Google Benchmark JSON: name -> list of repetitions, each {"time_s": ..., counter: ...}."""
    rows = []
    for name, reps in benchmarks.items():
        for rep in reps:
            row = {"name": f"{name}/manual_time", "run_type": "iteration", "time_unit": "ms",
                   "real_time": rep["time_s"] / MS}
            row.update({k: v for k, v in rep.items() if k != "time_s"})
            rows.append(row)
    return {"benchmarks": rows}


def fill(direct_ms=5.5, reference_ms=5.5):
    one = {"DirectWrites": {"time_s": direct_ms * MS, "reference_s": reference_ms * MS, "flat_s": 5 * MS,
                            "bulk_fill_s": 2.5 * MS},
           "SetPixelCalls": {"time_s": 26 * MS, "reference_s": 25 * MS, "bare_calls_s": 19 * MS},
           "MapUnmapPair": {"time_s": 3e-9}, "StorePass": {"time_s": 55e-6},
           "FirstPass": {"time_s": 300e-6, "backed_s": 55e-6}}
    return results(**{k: [v] * 3 for k, v in one.items()})


PAINT = results(ImageArea=[{"time_s": 0.2 * MS}], RepaintAfterChange=[{"time_s": 0.45 * MS}],
                WindowRepaint=[{"time_s": 0.35 * MS}])


def peers(reference_ms=5.5, scanline_ms=5.5):
    stores = {"time_s": reference_ms * MS, "qimage_scanline_s": scanline_ms * MS, "sdl_lock_s": 5.5 * MS,
              "cairo_s": 5.5 * MS, "pixbuf_s": 5.5 * MS, "qimage_fill_s": 2.5 * MS, "pixman_fill_s": 2.5 * MS,
              "sdl_fillrect_s": 5 * MS}
    calls = {"time_s": 25 * MS, "qimage_setpixel_s": 190 * MS, "sdl_putpixel_s": 25 * MS,
             "cairo_putpixel_s": 25 * MS}
    return results(PeerStores=[stores] * 3, PeerSetPixel=[calls] * 3)


def program(name, frame_ms, peak_kb, **ratios):
    return dict({"name": name, "first_frame_ms": [frame_ms] * 3, "first_frame_median_ms": frame_ms,
                 "pss_first_frame_kb": peak_kb // 2, "peak_rss_before_runs_kb": peak_kb, "peak_rss_kb": peak_kb,
                 "rss_after_run_kb": {str(r): peak_kb for r in range(1, 11)}, "rss_growth_run2_to_run10_kb": 0},
                **ratios)


def startup(peak_kb=24 * 1024, peer_ratio=2.0, wayland=None):
    """`wayland`, if given: the Wayland / X11 ratios of first frame, peak memory before runs and
    after 10 runs."""
    ours = program("Tarrowby", 40.0, peak_kb)
    ours["peers"] = [program("Qt 6", 20.0, 12 * 1024, first_frame_ratio=peer_ratio, pss_ratio=peer_ratio,
                             peak_rss_before_runs_ratio=peer_ratio, peak_rss_ratio=peer_ratio)]
    if wayland is not None:
        frame, before, after = wayland
        ours["wayland"] = program("Tarrowby on Wayland (weston)", 40.0 * frame, int(peak_kb * after),
                                  first_frame_ratio=frame, peak_rss_before_runs_ratio=before, peak_rss_ratio=after)
    return ours


class ReportRun(unittest.TestCase):
    def run_report(self, fill_json, startup_json=None, peers_json=None):
        with tempfile.TemporaryDirectory() as d:
            args = [sys.executable, REPORT]
            for flag, data in (("--fill", fill_json), ("--paint", PAINT), ("--startup", startup_json),
                               ("--peers", peers_json)):
                if data is not None:
                    path = os.path.join(d, flag[2:] + ".json")
                    with open(path, "w") as f:
                        json.dump(data, f)
                    args += [flag, path]
            args += ["--svg", os.path.join(d, "chart.svg")]
            done = subprocess.run(args, capture_output=True, text=True, timeout=60)
            with open(os.path.join(d, "chart.svg")) as f:
                return done, f.read()

    def row(self, table, measure):
        found = [line for line in table.splitlines() if line.startswith(f"| {measure}")]
        self.assertEqual(len(found), 1, table)
        return [cell.strip() for cell in found[0].strip("|").split("|")]

    def test_which_rows_fail_the_run(self):
        cases = [
            ("all bars held, peers behind", fill(), startup(peer_ratio=2.0), 0),
            ("a missed bar", fill(direct_ms=6.5), startup(), 1),
            ("a missed memory bar", fill(), startup(peak_kb=31 * 1024), 1),
            ("Wayland level with X11", fill(), startup(wayland=(1.0, 1.0, 1.0)), 0),
            ("Wayland just within its bars", fill(), startup(wayland=(1.25, 1.2, 1.2)), 0),
            ("Wayland's first frame too slow", fill(), startup(wayland=(1.3, 1.0, 1.0)), 1),
            ("Wayland's memory too high before runs", fill(), startup(wayland=(1.0, 1.25, 1.0)), 1),
            ("Wayland's memory too high after runs", fill(), startup(wayland=(1.0, 1.0, 1.25)), 1),
        ]
        for name, fill_json, startup_json, status in cases:
            with self.subTest(name):
                done, _ = self.run_report(fill_json, startup_json, peers())
                self.assertEqual(done.returncode, status, done.stdout + done.stderr)

    def test_peer_rows_show_ours_over_theirs_and_whether_the_target_is_met(self):
        done, _ = self.run_report(fill(direct_ms=5.5, reference_ms=5.5), startup(peer_ratio=2.0),
                                  peers(reference_ms=5.5, scanline_ms=2.75))
        scanline = self.row(done.stdout, "7. Direct writes against Qt 6: QImage scanLine() stores")
        self.assertEqual(scanline[3], "2.00x")  # ours takes twice the time of Qt's stores
        frame = self.row(done.stdout, "8. First frame against Qt 6")
        self.assertEqual((frame[3], frame[4], frame[5]), ("2.00x", "for the reader: < 1.00x", "not met"))
        # Against the bare SDL2 program, each figure has its own margin.
        sdl = startup()
        sdl["peers"] = [program("SDL2+SDL_ttf", 50.0, 16 * 1024, first_frame_ratio=0.88, pss_ratio=0.86,
                                peak_rss_before_runs_ratio=0.95, peak_rss_ratio=1.0)]
        done, _ = self.run_report(fill(), sdl, peers())
        for measure, expected in [("8. First frame against SDL2+SDL_ttf", ("0.88x", "for the reader: <= 0.90x", "met")),
                                  ("8. Pss at the first frame against SDL2+SDL_ttf",
                                   ("0.86x", "for the reader: <= 0.85x", "not met")),
                                  ("8. Peak RSS before runs against SDL2+SDL_ttf",
                                   ("0.95x", "for the reader: < 1.00x", "met")),
                                  ("8. Peak RSS after 10 runs against SDL2+SDL_ttf",
                                   ("1.00x", "for the reader: < 1.00x", "not met"))]:
            with self.subTest(measure):
                self.assertEqual(tuple(self.row(done.stdout, measure)[3:]), expected)

    def test_wayland_rows_stand_beside_the_x11_figures(self):
        done, svg = self.run_report(fill(), startup(peak_kb=20 * 1024, wayland=(2.0, 1.1, 1.5)))
        frame = self.row(done.stdout, "6. First painted frame, Wayland client of weston against X11")
        self.assertEqual(frame[1:], ["80.0 ms", "40.0 ms: X11", "2.00x", "<= 1.25x", "MISS"])
        peak = self.row(done.stdout, "6. Peak resident memory (VmHWM) after 10 runs, Wayland client")
        self.assertEqual(peak[1:], ["30.0 MiB", "20.0 MiB: X11", "1.50x", "<= 1.20x", "MISS"])
        before = self.row(done.stdout, "6. Peak resident memory (VmHWM) before any run, Wayland client")
        self.assertEqual(before[3:], ["1.10x", "<= 1.20x", "PASS"])
        self.assertIn("Wayland (weston): after 10 runs", svg)
        # Without Wayland figures the table is as before.
        plain, _ = self.run_report(fill(), startup())
        self.assertNotIn("Wayland", plain.stdout)

    def test_wayland_rows_stand_beside_xwayland_where_measured_under_the_same_weston(self):
        figures = startup(peak_kb=20 * 1024, wayland=(1.1, 1.1, 1.1))
        figures["wayland"]["x11"] = program("Tarrowby on X11 through XWayland (weston)", 70.0, 21 * 1024)
        done, svg = self.run_report(fill(), figures)
        frame = self.row(done.stdout, "6. First painted frame, Wayland client of weston against X11 through XWayland")
        self.assertEqual(frame[1:], ["44.0 ms", "70.0 ms: X11 through XWayland", "1.10x", "<= 1.25x", "PASS"])
        self.assertIn("X11 through XWayland: after 10 runs", svg)

    def test_peer_ratio_goes_through_the_common_reference(self):
        # Ours is level with the reference in its program; the reference ran twice as slow in the
        # peers' program as Qt's stores there: so ours takes twice Qt's time.
        ours = report.repetitions_from(fill(direct_ms=5.5, reference_ms=5.5))
        theirs = report.repetitions_from(peers(reference_ms=11.0, scanline_ms=5.5))
        ratio = report.through_reference(ours["DirectWrites"], "reference_s", theirs["PeerStores"],
                                         "qimage_scanline_s")
        self.assertAlmostEqual(ratio, 2.0)


class Chart(unittest.TestCase):
    def test_chart_is_well_formed_and_scaled_to_the_largest_bar(self):
        svg = report.chart_svg([("A & B <times>", lambda v: f"{v:.1f}",
                                 [("x < y & z", 2.0, "ours"), ("peer \"q\"", 4.0, "peer")])])
        root = ET.fromstring(svg)
        ns = "{http://www.w3.org/2000/svg}"
        texts = [t.text for t in root.iter(ns + "text")]
        self.assertIn("A & B <times>", texts)
        self.assertIn("x < y & z", texts)
        bars = [float(r.get("width")) for r in root.iter(ns + "rect") if r.get("class") == "bar"]
        self.assertEqual(bars, [report.BAR_W / 2, report.BAR_W])


if __name__ == "__main__":
    unittest.main()
