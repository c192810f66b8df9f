#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Takes a real screenshot of the program's window under a private Xvfb: the title screen
once it has faded in, written as a PNG.

usage: window_shot.py BINARY OUT.png
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from window_e2e import read_xwd, start_server  # noqa: E402

# Black, about four seconds of start-up, then 1.3 s of fade-in.
TITLE_SHOWN_S = 7.5


def png(width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    binary, out = sys.argv[1], sys.argv[2]
    server, display = start_server()
    try:
        env = dict(os.environ, DISPLAY=display, APPGEN_DISPLAY="window", SDL_AUDIODRIVER="dummy")
        with tempfile.TemporaryDirectory() as work:
            program = subprocess.Popen([binary], cwd=work, env=env, stdin=subprocess.DEVNULL)
            time.sleep(TITLE_SHOWN_S)
            window = subprocess.run(["xdotool", "search", "--sync", "--class", "appgen"],
                                    env=env, capture_output=True, text=True,
                                    check=True).stdout.split()[0]
            data = subprocess.run(["xwd", "-display", display, "-id", window, "-silent"],
                                  capture_output=True, check=True).stdout
            program.kill()
            program.wait()
        width, height, rows = read_xwd(data)
        with open(out, "wb") as f:
            f.write(png(width, height, rows))
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
