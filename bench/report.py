#!/usr/bin/env python3
"""Turns the benchmark programs' JSON output and the start-up measurements into one table, and
optionally into an SVG chart of it.

Every timed figure is CPU time (a shared machine lends its cores to others; the time they hold
the core is not the code's) and the median of its repetitions. A ratio against a reference is
the median of the per-repetition ratios: within a repetition the fill and its reference ran
back to back in rotating order, so each ratio compares runs that met the same load.

With the peers (bench_peers' JSON, and start-up figures of peer programs), the toolkits' fills
are set against ours through the reference loop that both programs time: ours / a toolkit's fill
= (ours / reference in bench_fill) x (reference / toolkit in bench_peers), each factor a median of
per-repetition ratios. Peer rows are for the reader: they show the target and whether it is met,
but never fail the run.
Exits with status 1 if any bar is missed.

Usage: report.py --fill FILL.json --paint PAINT.json [--startup STARTUP.json] [--peers PEERS.json]
                 [--svg CHART.svg]
"""
import argparse
import json
import statistics
import sys
from xml.sax.saxutils import escape

PIXELS_PER_FILL = 100 * 640 * 480
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
NO_GROWTH_TOLERANCE_KB = 64

# bench_peers' counters: the toolkits' store loops and bulk fills (PeerStores, against plain
# stores in rows) and their per-pixel calls (PeerSetPixel, against out-of-line calls).
PEER_STORES = [
    ("qimage_scanline_s", "Qt 6: QImage scanLine() stores"),
    ("sdl_lock_s", "SDL2: SDL_LockSurface + stores"),
    ("cairo_s", "Cairo: flush, stores, mark_dirty"),
    ("pixbuf_s", "GdkPixbuf: stores"),
]
PEER_BULK = [
    ("qimage_fill_s", "Qt 6: QImage::fill"),
    ("pixman_fill_s", "pixman_fill"),
    ("sdl_fillrect_s", "SDL2: SDL_FillRect"),
]
PEER_CALLS = [
    ("qimage_setpixel_s", "Qt 6: QImage::setPixel"),
    ("sdl_putpixel_s", "SDL2: put-pixel helper"),
    ("cairo_putpixel_s", "Cairo: put-pixel helper"),
]
# Start-up and memory targets against each peer program, as ours / peer, by figure: ahead of Qt 6
# and GTK 3 on every one; ahead of the bare SDL2 program by a margin in first frame and Pss, which
# the machine pays for a start, and ahead of it in peak memory.
PEER_TARGETS = {"SDL2+SDL_ttf": {"first_frame": ("<=", 0.9), "pss": ("<=", 0.85), "peak_rss": ("<", 1.0)}}
AHEAD = ("<", 1.0)
# The same program as a native Wayland client of weston, against its X11 starts of the same
# rounds (Wayland / X11): (figure, label, unit, bound).
WAYLAND_BARS = [
    ("first_frame", "First painted frame", "ms", 1.25),
    ("peak_rss_before_runs", "Peak resident memory (VmHWM) before any run", "kb", 1.2),
    ("peak_rss", "Peak resident memory (VmHWM) after 10 runs", "kb", 1.2),
]


def repetitions(path):
    """Per benchmark (name before the first '/'): one dict per repetition, times in seconds."""
    with open(path) as f:
        return repetitions_from(json.load(f))


def repetitions_from(data):
    """repetitions() of Google Benchmark's JSON output, already read."""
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


def ns_per_pixel(seconds):
    return seconds / PIXELS_PER_FILL * 1e9


def fmt_ns_per_pixel(seconds):
    return f"{ns_per_pixel(seconds):.3f} ns/px"


def through_reference(ours, ours_ref, peer_runs, peer_key):
    """Ours / a toolkit's fill, each set against the same reference loop in its own program."""
    return paired_ratio(ours, ours_ref) * statistics.median(r["time_s"] / r[peer_key] for r in peer_runs)




class Table:
    def __init__(self):
        self.rows = []
        self.missed = []

    def add(self, measure, value, reference, ratio, bar, passed):
        result = "" if passed is None else ("PASS" if passed else "MISS")
        if passed is False:
            self.missed.append(measure)
        self.rows.append((measure, value, reference, ratio, bar, result))

    def add_target(self, measure, value, reference, ratio, target):
        """A row for the reader that shows a target, (operator, bound), and whether it is met,
        without failing the run."""
        op, bound = target
        met = ratio < bound if op == "<" else ratio <= bound
        self.rows.append((measure, value, reference, f"{ratio:.2f}x", f"for the reader: {op} {bound:.2f}x",
                          "met" if met else "not met"))

    def print(self):
        head = ("Measure", "Value", "Reference", "Ratio", "Bar", "Result")
        widths = [max(len(r[i]) for r in (head, *self.rows)) for i in range(len(head))]
        line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(head))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))


def fill_rows(t, fill):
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

    # What backing a new bitmap's pages costs: the fills above meet backed pages, as their
    # references do, because this cost belongs to the machine (many times higher in a virtual
    # machine) and would otherwise land in the fill's ratio alone.
    first = fill["FirstPass"]
    t.add("3. First pass over a new bitmap (its pages backed as first written)",
          fmt_time(median_of(first, "time_s")),
          f"{fmt_time(median_of(first, 'backed_s'))}: one pass over backed pages",
          f"{paired_ratio(first, 'backed_s'):.1f}x", "for the reader", None)


def paint_rows(t, paint):
    image = statistics.median(r["time_s"] for r in paint["ImageArea"])
    for name, label in (("RepaintAfterChange", "4. Full window repaint after a run"),
                        ("WindowRepaint", "4. Full window repaint, pixels unchanged")):
        value = statistics.median(r["time_s"] for r in paint[name])
        t.add(label, fmt_time(value), f"{fmt_time(image)}: image area alone (DrawBitmap 640x480)",
              f"{value / image:.2f}x", "< 2 ms", value < 2e-3)
    # On a scaled screen everything is drawn at device resolution: the image area is filtered up
    # to 1280 x 960 device pixels at scale 2.
    for scale, bar in (("1.5", None), ("2", 4e-3)):
        for name, label in (("RepaintAfterChange", "after a run"), ("WindowRepaint", "pixels unchanged")):
            runs = paint.get(f"{name}AtScale{scale}")
            if not runs:
                continue
            value = statistics.median(r["time_s"] for r in runs)
            unscaled = statistics.median(r["time_s"] for r in paint[name])
            t.add(f"4. Full window repaint at scale {scale}, {label}", fmt_time(value),
                  f"{fmt_time(unscaled)}: the same at scale 1", f"{value / unscaled:.2f}x",
                  "< 4 ms" if bar else "for the reader", value < bar if bar else None)


def per_pixel_rows(t, fill):
    direct, setpixel = fill["DirectWrites"], fill["SetPixelCalls"]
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


def startup_rows(t, s):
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
    if "peak_rss_before_runs_kb" in s:
        t.add("6. Peak resident memory (VmHWM) at the first frame, before any run",
              f"{s['peak_rss_before_runs_kb'] / 1024:.1f} MiB", "", "", "for the reader", None)


def wayland_rows(t, s):
    """6. The Wayland starts beside the X11 starts of the same rounds; the ratio is the median of
    the per-round ratios Wayland / X11, and a bar like the others."""
    w = s["wayland"]
    # Set against the same program on X11 under the same compositor (XWayland) where measured so.
    x11, against = (w["x11"], "X11 through XWayland") if "x11" in w else (s, "X11")
    for key, label, unit, bound in WAYLAND_BARS:
        if unit == "ms":
            show = lambda p: f"{p[key + '_median_ms']:.1f} ms"
        else:
            show = lambda p: f"{p[key + '_kb'] / 1024:.1f} MiB"
        ratio = w[key + "_ratio"]
        t.add(f"6. {label}, Wayland client of weston against {against}", show(w), f"{show(x11)}: {against}",
              f"{ratio:.2f}x", f"<= {bound:.2f}x", ratio <= bound)
    t.add("6. Resident memory growth, run 2 to run 10, Wayland", f"{w['rss_growth_run2_to_run10_kb']:+d} KiB",
          f"{w['rss_after_run_kb']['2'] / 1024:.2f} MiB after run 2", "", "for the reader", None)


def peer_fill_rows(t, fill, peers):
    """7. Ours per pixel against each toolkit's own bitmap API."""
    direct, setpixel = fill["DirectWrites"], fill["SetPixelCalls"]
    stores, calls = peers["PeerStores"], peers["PeerSetPixel"]
    ours_direct = fmt_ns_per_pixel(median_of(direct, "time_s"))
    ours_setpixel = fmt_ns_per_pixel(median_of(setpixel, "time_s"))
    for key, label in PEER_STORES + PEER_BULK:
        kind = "bulk fill, the memory limit" if (key, label) in PEER_BULK else "stores"
        t.add(f"7. Direct writes against {label}", ours_direct,
              f"{fmt_ns_per_pixel(median_of(stores, key))}: {kind}",
              f"{through_reference(direct, 'reference_s', stores, key):.2f}x", "for the reader", None)
    for key, label in PEER_CALLS:
        t.add(f"7. Set-pixel against {label}", ours_setpixel,
              f"{fmt_ns_per_pixel(median_of(calls, key))}: one call per pixel",
              f"{through_reference(setpixel, 'reference_s', calls, key):.2f}x", "for the reader", None)


def peer_startup_rows(t, s):
    """8. Our start-up and memory against each peer program (ours / peer, per-round medians)."""
    for p in s.get("peers", []):
        name = p["name"]
        targets = PEER_TARGETS.get(name, {})
        target = lambda figure: targets.get(figure, AHEAD)
        t.add_target(f"8. First frame against {name}", f"{s['first_frame_median_ms']:.1f} ms",
                     f"{p['first_frame_median_ms']:.1f} ms: {name}", p["first_frame_ratio"], target("first_frame"))
        t.add_target(f"8. Pss at the first frame against {name}", f"{s['pss_first_frame_kb'] / 1024:.1f} MiB",
                     f"{p['pss_first_frame_kb'] / 1024:.1f} MiB: {name}", p["pss_ratio"], target("pss"))
        t.add_target(f"8. Peak RSS before runs against {name}", f"{s['peak_rss_before_runs_kb'] / 1024:.1f} MiB",
                     f"{p['peak_rss_before_runs_kb'] / 1024:.1f} MiB: {name}", p["peak_rss_before_runs_ratio"],
                     target("peak_rss"))
        t.add_target(f"8. Peak RSS after 10 runs against {name}", f"{s['peak_rss_kb'] / 1024:.1f} MiB",
                     f"{p['peak_rss_kb'] / 1024:.1f} MiB: {name}", p["peak_rss_ratio"], target("peak_rss"))
        t.add(f"8. RSS growth run 2 to run 10, {name}", f"{p['rss_growth_run2_to_run10_kb']:+d} KiB",
              f"{p['rss_after_run_kb']['2'] / 1024:.2f} MiB after run 2", "", "for the reader", None)


# The chart: one panel of horizontal bars per figure, bars coloured by whose they are.
COLOURS = {"ours": "#d9482b", "reference": "#8c8c8c", "peer": "#3b75af"}
LABEL_W, BAR_W, VALUE_W, ROW_H, TITLE_H, GAP = 300, 380, 90, 18, 26, 14


def chart_svg(panels):
    """An SVG document of `panels`: (title, unit format, [(label, value, kind)]), each bar scaled
    to the largest value of its panel."""
    width = LABEL_W + BAR_W + VALUE_W
    parts, y = [], GAP
    for title, fmt, bars in panels:
        parts.append(f'<text x="4" y="{y + 16}" font-weight="bold">{escape(title)}</text>')
        y += TITLE_H
        top = max(v for _, v, _ in bars) or 1.0
        for label, value, kind in bars:
            w = max(1.0, value / top * BAR_W)
            parts.append(f'<text x="{LABEL_W - 6}" y="{y + 13}" text-anchor="end">{escape(label)}</text>')
            parts.append(f'<rect class="bar" x="{LABEL_W}" y="{y + 2}" width="{w:.1f}" height="{ROW_H - 4}" '
                         f'fill="{COLOURS[kind]}"/>')
            parts.append(f'<text x="{LABEL_W + w + 4:.1f}" y="{y + 13}">{escape(fmt(value))}</text>')
            y += ROW_H
        y += GAP
    legend = " ".join(
        f'<rect x="{4 + i * 110}" y="{y}" width="12" height="12" fill="{c}"/>'
        f'<text x="{20 + i * 110}" y="{y + 11}">{k}</text>' for i, (k, c) in enumerate(COLOURS.items()))
    height = y + 24
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" font-family="DejaVu Sans, sans-serif" font-size="12">\n'
            f'<rect width="{width}" height="{height}" fill="white"/>\n' + "\n".join(parts) + "\n" + legend
            + "\n</svg>\n")


def chart_panels(fill, peers, startup):
    """The chart's panels from the same figures as the table."""
    direct, setpixel = fill["DirectWrites"], fill["SetPixelCalls"]
    ns = lambda runs, key: ns_per_pixel(median_of(runs, key))
    bars = [("Tarrowby: direct writes", ns(direct, "time_s"), "ours"),
            ("Tarrowby: SetPixel", ns(setpixel, "time_s"), "ours"),
            ("plain stores in rows (reference)", ns(direct, "reference_s"), "reference"),
            ("out-of-line calls (reference)", ns(setpixel, "reference_s"), "reference"),
            ("wmemset (bulk fill)", ns(direct, "bulk_fill_s"), "reference")]
    if peers:
        for runs, table in ((peers["PeerStores"], PEER_STORES + PEER_BULK), (peers["PeerSetPixel"], PEER_CALLS)):
            bars += [(label, ns(runs, key), "peer") for key, label in table]
    panels = [("Filling 640 x 480 pixels 100 times: ns per pixel (shorter is faster)",
               lambda v: f"{v:.3f}", bars)]
    if startup and startup.get("peers"):
        programs = [startup, *startup["peers"]]
        kind = lambda p: "ours" if p is startup else "peer"
        panels.append(("First settled frame after start: ms (median of starts)", lambda v: f"{v:.1f}",
                       [(p["name"], p["first_frame_median_ms"], kind(p)) for p in programs]))
        memory = []
        for p in programs:
            memory.append((f"{p['name']}: before runs", p["peak_rss_before_runs_kb"] / 1024, kind(p)))
            memory.append((f"{p['name']}: after 10 runs", p["peak_rss_kb"] / 1024, kind(p)))
        panels.append(("Peak resident memory (VmHWM): MiB", lambda v: f"{v:.1f}", memory))
    if startup and startup.get("wayland"):
        sides = (("X11", startup), *((("X11 through XWayland", startup["wayland"]["x11"]),)
                                      if "x11" in startup["wayland"] else ()), ("Wayland (weston)", startup["wayland"]))
        panels.append(("First settled frame on X11 and as a Wayland client: ms (median of starts)",
                       lambda v: f"{v:.1f}", [(side, p["first_frame_median_ms"], "ours") for side, p in sides]))
        peaks = (("before runs", "peak_rss_before_runs_kb"), ("after 10 runs", "peak_rss_kb"))
        panels.append(("Peak resident memory on X11 and as a Wayland client: MiB", lambda v: f"{v:.1f}",
                       [(f"{side}: {when}", p[key] / 1024, "ours") for side, p in sides for when, key in peaks]))
    return panels


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fill", required=True)
    parser.add_argument("--paint", required=True)
    parser.add_argument("--startup")
    parser.add_argument("--peers", help="bench_peers' JSON output")
    parser.add_argument("--svg", help="write a chart of the figures to this file")
    args = parser.parse_args()

    fill = repetitions(args.fill)
    paint = repetitions(args.paint)
    peers = repetitions(args.peers) if args.peers else None
    startup = None
    if args.startup:
        with open(args.startup) as f:
            startup = json.load(f)

    t = Table()
    fill_rows(t, fill)
    paint_rows(t, paint)
    per_pixel_rows(t, fill)
    if startup:
        startup_rows(t, startup)
        if "wayland" in startup:
            wayland_rows(t, startup)
    if peers:
        peer_fill_rows(t, fill, peers)
    if startup:
        peer_startup_rows(t, startup)

    reps = len(fill["DirectWrites"])
    print(f"CPU times, medians of {reps} repetitions; a ratio is the median of the ratios within each")
    print("repetition, where a fill and its references ran back to back.")
    if peers or (startup and startup.get("peers")):
        print("Rows 7 and 8 are ours / the peer's: below 1 ours is faster or smaller.")
    if startup and startup.get("wayland"):
        print("The Wayland rows are the same program's Wayland / X11 figures, per-round medians: below 1 Wayland")
        print("is faster or smaller.")
    print()
    t.print()
    if args.svg:
        with open(args.svg, "w") as f:
            f.write(chart_svg(chart_panels(fill, peers, startup)))
        print(f"\nChart: {args.svg}")
    if t.missed:
        print("\nMissed: " + "; ".join(t.missed))
        sys.exit(1)


if __name__ == "__main__":
    main()
