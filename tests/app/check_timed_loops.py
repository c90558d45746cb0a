#!/usr/bin/env python3
"""Reads the built program's machine code and fails unless the two timed loops are what they
claim to be: one plain 32-bit store per pixel, and one real SetPixel call per pixel."""
import re
import subprocess
import sys

FILL = "0x80ff0000"


def functions(binary):
    listing = subprocess.run(["objdump", "-d", "-C", "--no-show-raw-insn", binary],
                             check=True, capture_output=True, text=True).stdout
    bodies, name = {}, None
    for line in listing.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if head:
            name = head.group(1)
            bodies[name] = []
        elif name and line.strip():
            bodies[name].append(line.split(":", 1)[-1].strip())
    return bodies


def body(bodies, prefix):
    # Cold clones hold only the unwinding paths; the loops are in the main body.
    found = [b for n, b in bodies.items() if n.startswith(prefix) and "[clone" not in n]
    if len(found) != 1:
        sys.exit(f"FAIL: expected one function {prefix}, found {len(found)}")
    return found[0]


def main():
    bodies = functions(sys.argv[1])
    failures = []

    direct = body(bodies, "frmMain::FillByDirectWrites(")
    stores = [i for i in direct if re.match(rf"movl\s+\${FILL},\s*-?(0x[0-9a-f]+)?\(", i)]
    if len(stores) != 1:
        failures.append(f"direct writes: expected exactly one 32-bit store of {FILL}, found {stores}")
    bulk = [i for i in direct if re.search(r"%[xyz]mm|rep stos|call.*mem(set|cpy|move)|movabs|movq\s+\$", i)]
    if bulk:
        failures.append(f"direct writes: vector, merged or bulk stores: {bulk}")
    if any(re.search(r"call.*SetPixel", i) for i in direct):
        failures.append("direct writes: calls SetPixel")

    setpixel = body(bodies, "frmMain::FillBySetPixel(")
    calls = [i for i in setpixel if re.search(r"call.*<Fw::TBitmapData::SetPixel\(", i)]
    if len(calls) != 1:
        failures.append(f"SetPixel fill: expected one call site of TBitmapData::SetPixel, found {calls}")
    inlined = [i for i in setpixel if re.match(rf"movl\s+\${FILL},\s*-?(0x[0-9a-f]+)?\(", i)
               or re.search(r"%[xyz]mm|rep stos|call.*mem(set|cpy)", i)]
    if inlined:
        failures.append(f"SetPixel fill: stores pixels itself: {inlined}")

    accessor = body(bodies, "Fw::TBitmapData::SetPixel(")
    if not any(re.match(r"mov\s+%\w+,\(", i) or re.match(r"mov\s+%\w+,-?(0x[0-9a-f]+)?\(%\w+,%\w+,4\)", i)
               for i in accessor):
        failures.append(f"SetPixel: no 32-bit store of the converted colour: {accessor}")

    click = body(bodies, "frmMain::TForm1::btnStartClick(")
    for fill in ("FillByDirectWrites", "FillBySetPixel"):
        if not any(re.search(rf"call.*<frmMain::{fill}\(", i) for i in click):
            failures.append(f"btnStartClick does not call {fill}")

    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print(f"timed loops are plain: 1 store of {FILL} per pixel, 1 SetPixel call per pixel")


if __name__ == "__main__":
    main()
