"""Writes the seed corpora of the fuzz targets from the program's real texts.

usage: make_seeds.py FORM_DESCRIPTION DEFAULT_STYLES OUTPUT_DIR
Makes OUTPUT_DIR/form (the description as stored and compacted) and OUTPUT_DIR/style (the style
tree of every style book in the description, and the framework's built-in styles)."""
import json
import os
import sys


def write(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
        out.write(text)


def main(form_path, styles_path, output):
    with open(form_path, encoding="utf-8") as f:
        form_text = f.read()
    with open(styles_path, encoding="utf-8") as f:
        styles_text = f.read()
    form = json.loads(form_text)
    write(os.path.join(output, "form"), "stored.json", form_text)
    write(os.path.join(output, "form"), "compact.json", json.dumps(form, separators=(",", ":")))
    for child in form.get("children", []):
        resource = child.get("properties", {}).get("Resource")
        if isinstance(resource, dict):
            write(os.path.join(output, "style"), child["name"] + ".json", json.dumps(resource, indent=1))
    write(os.path.join(output, "style"), "defaults.json", styles_text)


if __name__ == "__main__":
    main(*sys.argv[1:4])
