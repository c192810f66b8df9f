#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Puts the page together: the template with the program's JavaScript and its WebAssembly
(gzipped, in base64) inside, so that one file holds everything.

    make_page.py TEMPLATE SCRIPT WASM OUTPUT
"""
import base64
import gzip
import os
import sys


def main():
    template_path, script_path, wasm_path, output_path = sys.argv[1:]
    template = open(template_path, encoding="utf-8").read()
    script = open(script_path, encoding="utf-8").read()
    wasm = open(wasm_path, "rb").read()
    # Inside a <script> element only "</script" could end it early.
    script = script.replace("</script", "<\\/script")
    packed = base64.b64encode(gzip.compress(wasm, compresslevel=9, mtime=0)).decode("ascii")
    for marker in ("{{{ SCRIPT }}}", "{{{ WASM }}}"):
        if template.count(marker) != 1:
            sys.exit(f"{template_path}: needs {marker} once")
    page = template.replace("{{{ WASM }}}", packed).replace(
        "{{{ SCRIPT }}}", "<script>\n" + script + "\n</script>")
    with open(output_path + ".tmp", "w", encoding="utf-8") as out:
        out.write(page)
    os.replace(output_path + ".tmp", output_path)


if __name__ == "__main__":
    main()
