#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Asks the terminal it runs in for what a program must leave as it found: its 16 colours
(OSC 4), its cursor style (DECRQSS) and modes (DECRQM), and writes the answers as JSON.

Usage: terminal_state.py OUT.json [--mark]
--mark first paints the cells at the top left and at the bottom right in magenta, for a
picture of the terminal to find its cell grid by.
"""

import json
import os
import re
import select
import sys
import termios
import time
import tty

COLOURS = 16
# Autowrap, the cursor shown, the mouse reports: every mode the program changes.
MODES = [7, 25, 1000, 1002, 1006]
MARK = "\x1b[48;2;255;0;255m"
# Each colour is asked alone, ended with BEL: every terminal answers that form (some end
# their answer to an ST query with a bare ESC). Device attributes come last: every terminal
# answers them, and answers come in order.
QUERIES = ("".join("\x1b]4;%d;?\x07" % c for c in range(COLOURS)) + "\x1bP$q q\x1b\\"
           + "".join("\x1b[?%d$p" % m for m in MODES) + "\x1b[c")
ATTRIBUTES = re.compile(rb"\x1b\[\?[0-9;]*c")
TIMEOUT = 5.0


def ask(fd):
    os.write(fd, QUERIES.encode())
    answers = b""
    deadline = time.monotonic() + TIMEOUT
    while not ATTRIBUTES.search(answers) and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            answers += os.read(fd, 4096)
    return answers


def parse(answers):
    """The colours by index, the cursor style and each mode's DECRQM value, as answered."""
    end = rb"(?:\x07|\x1b\\|\x1b(?!\\))"
    colours = {}
    for index, value in re.findall(rb"\x1b\]4;(\d+);(rgb:[0-9a-fA-F/]+)" + end, answers):
        colours[index.decode()] = value.decode().lower()
    style = re.search(rb"\x1bP([01])\$r([0-9]*) q\x1b\\", answers)
    modes = {m.decode(): int(v) for m, v in re.findall(rb"\x1b\[\?(\d+);(\d+)\$y", answers)}
    return {"colours": colours, "cursor_style": style.group(2).decode() if style else None,
            "modes": modes, "raw": answers.decode("latin-1")}


def main():
    out = sys.argv[1]
    fd = os.open("/dev/tty", os.O_RDWR)
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        columns, rows = os.get_terminal_size(fd)
        if "--mark" in sys.argv:
            # The cursor goes where it hides neither.
            os.write(fd, ("\x1b[?25l\x1b[2J\x1b[1;1H%s \x1b[%d;%dH%s \x1b[0m\x1b[%d;%dH\x1b[?25h"
                          % (MARK, rows, columns, MARK, rows // 2, columns // 2)).encode())
        state = dict(parse(ask(fd)), size=[columns, rows])
    finally:
        termios.tcsetattr(fd, termios.TCSAFLUSH, saved)
        os.close(fd)
    with open(out + ".new", "w") as f:
        json.dump(state, f, indent=1)
    os.rename(out + ".new", out)


if __name__ == "__main__":
    main()
