#!/usr/bin/env python3
"""Reads bench_peers' machine code and fails unless each toolkit loop is what it claims to be,
as check_timed_loops.py does for Tarrowby's own: the store loops one plain 32-bit store per pixel
(neither vectorised nor merged) around the toolkit calls that each pass makes, the per-pixel
loops one real call per pixel, and the bulk fills real calls of the toolkit's fill.

Usage: check_peer_loops.py BENCH_PEERS
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "app"))
from check_timed_loops import body, functions  # noqa: E402

FILL = "0x80ff0000"
PIXBUF_FILL = "0x800000ff"
BULK = r"%[xyz]mm|rep stos|call.*mem(set|cpy|move)|movabs|movq\s+\$"

# (loop, word it stores itself or None, calls it must make, call it must make once per pixel)
LOOPS = [
    ("Peer::QImageStores(", FILL, [r"QImage::scanLine\(int\)"], None),
    ("Peer::SdlLockStores(", FILL, ["SDL_LockSurface", "SDL_UnlockSurface"], None),
    ("Peer::CairoStores(", FILL, ["cairo_surface_flush", "cairo_surface_mark_dirty"], None),
    ("Peer::PixbufStores(", PIXBUF_FILL, ["gdk_pixbuf_get_pixels"], None),
    ("Peer::QImageSetPixels(", None, [], r"QImage::setPixel\(int, int, unsigned int\)"),
    ("Peer::SdlPutPixels(", None, ["SDL_LockSurface", "SDL_UnlockSurface"], r"PutPixel\(SDL_Surface\*"),
    ("Peer::CairoPutPixels(", None, ["cairo_surface_flush", "cairo_surface_mark_dirty"],
     r"PutPixel\(unsigned char\*"),
    ("Peer::QImageFill(", None, [r"QImage::fill\(unsigned int\)"], None),
    ("Peer::PixmanFill(", None, ["pixman_fill"], None),
    ("Peer::SdlFillRect(", None, ["SDL_FillRect"], None),
]


def store_of(word):
    return re.compile(rf"movl\s+\${word},\s*-?(0x[0-9a-f]+)?\(")


def check(bodies):
    failures = []
    for name, word, calls, per_pixel in LOOPS:
        code = body(bodies, name)
        stores = [i for i in code if any(store_of(w).match(i) for w in (FILL, PIXBUF_FILL))]
        if word is None and stores:
            failures.append(f"{name}: stores pixels itself: {stores}")
        if word is not None and (len(stores) != 1 or not store_of(word).match(stores[0])):
            failures.append(f"{name}: expected exactly one 32-bit store of {word}, found {stores}")
        bulk = [i for i in code if re.search(BULK, i)]
        if bulk:
            failures.append(f"{name}: vector, merged or bulk stores: {bulk}")
        for call in calls:
            # A call in tail position is a jump.
            if not any(re.search(rf"(call|jmp).*<{call}", i) for i in code):
                failures.append(f"{name}: does not call {call}")
        if per_pixel is not None:
            sites = [i for i in code if re.search(rf"call.*{per_pixel}", i)]
            if len(sites) != 1:
                failures.append(f"{name}: expected one call site of {per_pixel}, found {sites}")
    return failures


def main():
    failures = check(functions(sys.argv[1]))
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print(f"peer loops are plain: {len(LOOPS)} loops, one store or one call per pixel, real toolkit calls")


if __name__ == "__main__":
    main()
