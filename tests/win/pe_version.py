#!/usr/bin/env python3
"""Reads the version resource of a Windows executable (PE32 or PE32+) and checks its data.

Usage: pe_version.py FILE [--version 1.0.0.0] [--language 0x0409] [--codepage 1252]

Parses the file itself, with the standard library only: the resource tree down to RT_VERSION
(tarrowby_test.pe), and the VS_VERSIONINFO block with its fixed file info, StringFileInfo and
VarFileInfo. Prints one PASS or FAIL line per check; exits 1 if any failed.
"""

import argparse
import struct
import sys

from tarrowby_test.pe import PeError, read_resources

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


def read_version_resources(data):
    """Returns [(language id, codepage of the data entry, bytes)] of every RT_VERSION resource."""
    return [(language, codepage, block) for _name, language, codepage, block in read_resources(data, RT_VERSION)]


def parse_block(buf, offset):
    """One VS_VERSIONINFO-style block: (key, value bytes, is text, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", buf, offset)
    end_of_key = offset + 6
    while buf[end_of_key:end_of_key + 2] != b"\0\0":
        end_of_key += 2
    key = buf[offset + 6:end_of_key].decode("utf-16-le")
    position = (end_of_key + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = buf[position:position + value_bytes]
    position = (position + value_bytes + 3) & ~3
    children = []
    end = offset + length
    while position < end:
        child, child_length = parse_block(buf, position)
        children.append(child)
        position = (position + child_length + 3) & ~3
    return (key, value, value_type == 1, children), length


def text_of(value):
    return value.decode("utf-16-le").split("\0", 1)[0]


def version_of(most, least):
    return "%d.%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--version", default="1.0.0.0")
    parser.add_argument("--language", default="0x0409")
    parser.add_argument("--codepage", default="1252")
    args = parser.parse_args()
    language = int(args.language, 0)
    codepage = int(args.codepage, 0)
    table_key = "%04X%04X" % (language, codepage)

    failures = 0

    def check(ok, what, detail=""):
        nonlocal failures
        print(("PASS " if ok else "FAIL ") + what + ("" if ok or not detail else ": " + detail))
        failures += 0 if ok else 1

    with open(args.file, "rb") as f:
        data = f.read()
    try:
        resources = read_version_resources(data)
    except PeError as error:
        check(False, "version resource present", str(error))
        return 1
    check(len(resources) == 1, "one version resource", "found %d" % len(resources))
    if not resources:
        return 1
    resource_language, _codepage, block = resources[0]
    check(resource_language == language, "version resource language 0x%04X" % language,
          "it is 0x%04X" % resource_language)

    (key, fixed, _text, children), _length = parse_block(block, 0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or struct.unpack_from("<I", fixed)[0] != FIXED_SIGNATURE:
        check(False, "VS_VERSION_INFO with fixed file info", "key %r, %d bytes of value" % (key, len(fixed)))
        return 1
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    file_version, product_version = version_of(file_ms, file_ls), version_of(product_ms, product_ls)
    check(file_version == args.version and product_version == args.version,
          "fixed file and product version %s" % args.version,
          "file %s, product %s" % (file_version, product_version))

    by_key = {child[0]: child for child in children}
    translations = []
    for var in (by_key.get("VarFileInfo") or ("", b"", False, []))[3]:
        if var[0] == "Translation":
            translations += [struct.unpack_from("<HH", var[1], i) for i in range(0, len(var[1]) - 3, 4)]
    check((language, codepage) in translations,
          "VarFileInfo Translation 0x%04X, %d" % (language, codepage),
          "found %s" % ", ".join("0x%04X, %d" % t for t in translations))

    tables = {table[0].upper(): table for table in (by_key.get("StringFileInfo") or ("", b"", False, []))[3]}
    strings = {entry[0]: text_of(entry[1]) for entry in tables[table_key][3]} if table_key in tables else None
    check(strings is not None, "StringFileInfo block %s" % table_key, "blocks %s" % ", ".join(tables) or "none")
    if strings is not None:
        check(strings.get("FileVersion") == args.version and strings.get("ProductVersion") == args.version,
              "FileVersion and ProductVersion strings %s" % args.version,
              "FileVersion %r, ProductVersion %r" % (strings.get("FileVersion"), strings.get("ProductVersion")))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
