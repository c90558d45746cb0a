#!/usr/bin/env python3
"""Checks the icon and the application manifest in Tarrowby.exe, read from the PE file.

Usage: pe_resources.py FILE

The manifest (RT_MANIFEST 1, the one Windows reads when it starts a program) must ask for Common
Controls 6, name Windows 10/11 as supported, run asInvoker and declare per-monitor DPI awareness
(v2, then v1). The icon group 1 must hold square images of 16 to 256 px, each one present as an
RT_ICON resource of the size and depth it claims. Prints one PASS or FAIL line per check; exits 1
if any failed.
"""

import struct
import sys
import xml.etree.ElementTree as ET

from tarrowby_test.pe import PeError, read_resources
from tarrowby_test.report import Report

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
ICON_SIZES = {16, 24, 32, 48, 64, 128, 256}
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def local(tag):
    return tag.rpartition("}")[2]


def check_manifest(resources, report):
    ones = [block for name, _language, _codepage, block in resources if name == 1]
    report.check(len(ones) == 1, "one application manifest, resource 1", "found %d" % len(ones))
    if len(ones) != 1:
        return
    root = ET.fromstring(ones[0])
    by_tag = {}
    for element in root.iter():
        by_tag.setdefault(local(element.tag), []).append(element)
    controls = [a for a in by_tag.get("assemblyIdentity", [])
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    report.check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0"
                 and controls[0].get("publicKeyToken") == "6595b64144ccf1df",
                 "it depends on Common Controls 6.0.0.0", "found %s" % [c.attrib for c in controls])
    supported = [s.get("Id", "").lower() for s in by_tag.get("supportedOS", [])]
    report.check(WINDOWS_10 in supported, "it names Windows 10 and 11 as supported", "found %s" % supported)
    levels = [(r.get("level"), r.get("uiAccess")) for r in by_tag.get("requestedExecutionLevel", [])]
    report.check(levels == [("asInvoker", "false")], "it runs asInvoker, without UI access", "found %s" % levels)
    awareness = [(e.text or "").strip() for e in by_tag.get("dpiAwareness", [])]
    aware = [(e.text or "").strip() for e in by_tag.get("dpiAware", [])]
    report.check(awareness == ["PerMonitorV2, PerMonitor"] and aware == ["true/pm"],
                 "it is per-monitor DPI aware: PerMonitorV2, PerMonitor (dpiAware true/pm)",
                 "dpiAwareness %s, dpiAware %s" % (awareness, aware))


def image_size(image):
    """(width, height, bits per pixel) of one RT_ICON image: PNG data or a BITMAPINFOHEADER whose
    height counts the colour rows and the mask rows."""
    if image.startswith(PNG_SIGNATURE):
        width, height, depth, colour = struct.unpack_from(">IIBB", image, 16)
        return width, height, depth * {6: 4, 2: 3}.get(colour, 1)
    _header, width, height, _planes, bits = struct.unpack_from("<IiiHH", image)
    return width, height // 2, bits


def check_icon(data, report):
    groups = {name: block for name, _language, _codepage, block in read_resources(data, RT_GROUP_ICON)}
    report.check(1 in groups, "icon group 1, the program's icon", "groups %s" % sorted(groups, key=str))
    if 1 not in groups:
        return
    group = groups[1]
    _reserved, kind, count = struct.unpack_from("<HHH", group)
    images = {name: block for name, _language, _codepage, block in read_resources(data, RT_ICON)}
    sizes, wrong = set(), []
    for i in range(count):
        width, height, _colours, _reserved, _planes, bits, _bytes, image_id = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * i)
        width, height = width or 256, height or 256
        actual = image_size(images[image_id]) if image_id in images else None
        if actual != (width, height, bits):
            wrong.append("entry %dx%d/%d is %s" % (width, height, bits, actual or "missing"))
        if width == height:
            sizes.add(width)
    report.check(kind == 1 and not wrong, "every icon image is there, of the size and depth it claims", "; ".join(wrong))
    report.check(sizes == ICON_SIZES, "the icon has the sizes %s px" % sorted(ICON_SIZES), "it has %s" % sorted(sizes))


def check_resources(data, what, report):
    """Checks the manifest and the icon in `data`, the bytes of an executable called `what`."""
    try:
        check_manifest(read_resources(data, RT_MANIFEST), report)
        check_icon(data, report)
    except (PeError, ET.ParseError, struct.error) as error:
        report.check(False, "reading the resources of %s" % what, str(error))


def main():
    report = Report()
    with open(sys.argv[1], "rb") as f:
        check_resources(f.read(), sys.argv[1], report)
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
