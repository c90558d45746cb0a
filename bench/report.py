#!/usr/bin/env python3
"""Turns the benchmark programs' JSON output and the start-up measurements into one table.

Every timed figure is CPU time (a shared machine lends its cores to others; the time they hold
the core is not the code's) and the median of its repetitions. A ratio against a reference is
the median of the per-repetition ratios: within a repetition the fill and its reference ran
back to back in rotating order, so each ratio compares runs that met the same load.
Exits with status 1 if any bar is missed.

Usage: report.py --fill FILL.json --paint PAINT.json [--startup STARTUP.json]
"""
import argparse
import json
import statistics
import sys

PIXELS_PER_FILL = 100 * 640 * 480
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
NO_GROWTH_TOLERANCE_KB = 64


def repetitions(path):
    """Per benchmark (name before the first '/'): one dict per repetition, times in seconds."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        entry = {k: v for k, v in b.items() if k.endswith("_s")}
        # Manual times are the benchmark's own thread CPU time; the others have GB's CPU time.
        manual = b["name"].endswith("/manual_time")
        entry["time_s"] = b["real_time" if manual else "cpu_time"] * UNIT_SECONDS[b["time_unit"]]
        runs.setdefault(b["name"].split("/")[0], []).append(entry)
    return runs


def median_of(runs, key):
    return statistics.median(r[key] for r in runs)


def paired_ratio(runs, key):
    return statistics.median(r["time_s"] / r[key] for r in runs)


def fmt_time(seconds):
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    if seconds >= 1e-6:
        return f"{seconds * 1e6:.1f} µs"
    return f"{seconds * 1e9:.2f} ns"


def fmt_ns_per_pixel(seconds):
    return f"{seconds / PIXELS_PER_FILL * 1e9:.3f} ns/px"


class Table:
    def __init__(self):
        self.rows = []
        self.missed = []

    def add(self, measure, value, reference, ratio, bar, passed):
        result = "" if passed is None else ("PASS" if passed else "MISS")
        if passed is False:
            self.missed.append(measure)
        self.rows.append((measure, value, reference, ratio, bar, result))

    def print(self):
        head = ("Measure", "Value", "Reference", "Ratio", "Bar", "Result")
        widths = [max(len(r[i]) for r in (head, *self.rows)) for i in range(len(head))]
        line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(head))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fill", required=True)
    parser.add_argument("--paint", required=True)
    parser.add_argument("--startup")
    args = parser.parse_args()

    fill = repetitions(args.fill)
    paint = repetitions(args.paint)
    t = Table()

    direct, setpixel = fill["DirectWrites"], fill["SetPixelCalls"]
    ratio = paired_ratio(direct, "reference_s")
    t.add("1. Direct writes: FillByDirectWrites (100 passes, map/unmap each)",
          fmt_time(median_of(direct, "time_s")),
          f"{fmt_time(median_of(direct, 'reference_s'))}: 30,720,000 plain stores, same loops, raw buffer",
          f"{ratio:.3f}x", "<= 1.05x", ratio <= 1.05)

    ratio = paired_ratio(setpixel, "reference_s")
    t.add("2. Set-pixel: FillBySetPixel (one map, 100 passes)",
          fmt_time(median_of(setpixel, "time_s")),
          f"{fmt_time(median_of(setpixel, 'reference_s'))}: 30,720,000 calls StorePixel(data, pitch, x, y)",
          f"{ratio:.3f}x", "<= 1.10x", ratio <= 1.10)

    pair = statistics.median(r["time_s"] for r in fill["MapUnmapPair"])
    one_pass = statistics.median(r["time_s"] for r in fill["StorePass"])
    share = pair / one_pass
    t.add("3. One Map + Unmap pair of the work bitmap", fmt_time(pair),
          f"{fmt_time(one_pass)}: one pass of 307,200 plain stores", f"{share * 100:.4f} %", "< 1 %",
          share < 0.01)

    image = statistics.median(r["time_s"] for r in paint["ImageArea"])
    for name, label in (("RepaintAfterChange", "4. Full window repaint after a run"),
                        ("WindowRepaint", "4. Full window repaint, pixels unchanged")):
        value = statistics.median(r["time_s"] for r in paint[name])
        t.add(label, fmt_time(value), f"{fmt_time(image)}: image area alone (DrawBitmap 640x480)",
              f"{value / image:.2f}x", "< 2 ms", value < 2e-3)

    direct_t = median_of(direct, "time_s")
    setpixel_t = median_of(setpixel, "time_s")
    t.add("5. Direct writes per pixel", fmt_ns_per_pixel(direct_t),
          f"{fmt_ns_per_pixel(median_of(direct, 'bulk_fill_s'))}: bulk fill (wmemset), the memory limit",
          f"{paired_ratio(direct, 'bulk_fill_s'):.2f}x", "for the reader", None)
    t.add("5. Set-pixel per pixel", fmt_ns_per_pixel(setpixel_t),
          f"{fmt_ns_per_pixel(direct_t)}: direct writes per pixel", f"{setpixel_t / direct_t:.2f}x",
          "for the reader", None)
    t.add("5. Direct writes, against a flat loop", fmt_time(direct_t),
          f"{fmt_time(median_of(direct, 'flat_s'))}: the same stores in one loop, no rows",
          f"{paired_ratio(direct, 'flat_s'):.3f}x", "for the reader", None)
    t.add("5. Set-pixel, against bare calls", fmt_time(setpixel_t),
          f"{fmt_time(median_of(setpixel, 'bare_calls_s'))}: calls StoreOneWord(row, x)",
          f"{paired_ratio(setpixel, 'bare_calls_s'):.3f}x", "for the reader", None)

    if args.startup:
        with open(args.startup) as f:
            s = json.load(f)
        first = s["first_frame_median_ms"]
        t.add(f"6. First painted frame after start (median of {len(s['first_frame_ms'])} starts)",
              f"{first:.1f} ms", "", "", "<= 200 ms", first <= 200)
        peak = s["peak_rss_kb"]
        t.add("6. Peak resident memory (VmHWM) after 10 runs", f"{peak / 1024:.1f} MiB", "", "", "< 30 MiB",
              peak < 30 * 1024)
        rss = s["rss_after_run_kb"]
        growth = s["rss_growth_run2_to_run10_kb"]
        t.add("6. Resident memory growth, run 2 to run 10", f"{growth:+d} KiB",
              f"{rss['2'] / 1024:.2f} MiB after run 2", "",
              f"no growth (<= {NO_GROWTH_TOLERANCE_KB} KiB)", growth <= NO_GROWTH_TOLERANCE_KB)

    reps = len(direct)
    print(f"CPU times, medians of {reps} repetitions; a ratio is the median of the ratios within each")
    print("repetition, where a fill and its references ran back to back.\n")
    t.print()
    if t.missed:
        print("\nMissed: " + "; ".join(t.missed))
        sys.exit(1)


if __name__ == "__main__":
    main()
