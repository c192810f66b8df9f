#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The program in one real terminal of the matrix, on a private X server (Xvfb), driven by
xdotool like a person at the keyboard and mouse: one whole application typed and edited,
the menu's colours checked cell by cell in a picture, and the terminal's colours, cursor
style and modes asked before and after the run.

Usage: matrix_e2e.py PATH-TO-APPGEN PATH-TO-WEB-REFERENCE TERMINAL [unittest arguments]
Exits 77 (skipped) when that terminal, Xvfb, xdotool or xwd is not installed. With
APPGEN_E2E_SHOT=PATH set, the menu's picture goes to PATH.menu.png and the last screen's
to PATH.end.png.
"""

import json
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import waiting
import window_e2e

BINARY = REFERENCE = TERMINAL = None
HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = "1024x768x24"
COLUMNS = 80
# The rows each terminal is opened with; None: its own default size (80x24 for most).
ROWS = None
TIMEOUT = 30.0
# Waits: the screen counts as at rest once nothing but a blinking cursor has changed for
# QUIET seconds; a script's wait of N ms is N times WAIT_SCALE real ms, for a loaded machine.
QUIET = 0.3
WAIT_SCALE = 3
TYPE_DELAY_MS = "25"
# A channel of a cell's pixel may stray this far out of the range between the cell's two
# colours (rounding in the terminal's blending); the margin of each cell left unread, where
# a neighbour's glyph may reach.
COLOUR_SLACK = 12
MARGIN = 1
KEYMAP_SETTLE_S = 0.5
SHOT_ATTEMPTS = 5
# A cell shows ink where a pixel is this far from the background towards the text colour;
# many cells with a glyph do, whatever the font lacks (xterm's own has no shades).
INK_SHARE = 0.5
INK_CELLS = 0.25
BLANK_GLYPHS = (0x00, 0x20, 0xFF)
# A screen is up once this many cells' worth of pixels are at least LIT green: a cursor
# alone on a black screen is not.
LIT = 0x80
LIT_CELLS = 20

# Who sends a key its own way is the point: each step is given as a person presses it.
KEYS = {8: "BackSpace", 9: "Tab", 13: "Return", 27: "Escape", 32: "space"}
SCANS = {15: "shift+Tab", 31: "alt+s", 71: "Home", 72: "Up", 73: "Prior", 75: "Left",
         77: "Right", 79: "End", 80: "Down", 81: "Next", 82: "Insert", 83: "Delete"}

# The shell in the terminal: the terminal's state before, the program once the test says
# go, the state after; it stays until the test has looked.
WRAPPER = """#!/bin/sh
control=$1; shift
cd "$control/work"
export SDL_AUDIODRIVER=dummy TMPDIR="$control/tmp" LANG=C.UTF-8 LC_ALL=C.UTF-8
unset TMUX STY APPGEN_DISPLAY COLUMNS LINES
env > "$control/environment"
python3 "$control/state.py" "$control/before.json" --mark
while [ ! -e "$control/go" ]; do sleep 0.05; done
"$@"
echo $? > "$control/status.new" && mv "$control/status.new" "$control/status"
python3 "$control/state.py" "$control/after.json"
while [ ! -e "$control/done" ]; do sleep 0.05; done
"""


def geometry(rows, form):
    return [] if rows is None else [a.replace("ROWS", str(rows)) for a in form]


# Each terminal: its program, how it is started with a size and a command, and whether it
# needs a session D-Bus. urxvt's scrollback search takes Meta-S, so it is turned off.
TERMINALS = {
    "xterm": dict(program="xterm",
                  argv=lambda rows, cmd: ["xterm", *geometry(rows, ["-geometry", "80xROWS"]),
                                          "-e", *cmd]),
    "urxvt": dict(program="urxvt",
                  argv=lambda rows, cmd: ["urxvt", "-pe", "-searchable-scrollback",
                                          *geometry(rows, ["-geometry", "80xROWS"]), "-e", *cmd]),
    "st": dict(program="st",
               argv=lambda rows, cmd: ["st", *geometry(rows, ["-g", "80xROWS"]), "-e", *cmd]),
    "mlterm": dict(program="mlterm",
                   argv=lambda rows, cmd: ["mlterm", *geometry(rows, ["-g", "80xROWS"]),
                                           "-e", *cmd]),
    "alacritty": dict(program="alacritty",
                      argv=lambda rows, cmd: ["alacritty", *geometry(
                          rows, ["-o", "window.dimensions.columns=80",
                                 "-o", "window.dimensions.lines=ROWS"]), "-e", *cmd]),
    # kitty's own first window is 640x400 pixels (22 rows here): it is given 80x24.
    "kitty": dict(program="kitty",
                  argv=lambda rows, cmd: ["kitty", "-o", "remember_window_size=no", *geometry(
                      rows or 24, ["-o", "initial_window_width=80c",
                             "-o", "initial_window_height=ROWSc"]), *cmd]),
    "lxterminal": dict(program="lxterminal",
                       argv=lambda rows, cmd: ["lxterminal", "--no-remote", *geometry(
                           rows, ["--geometry=80xROWS"]), "--command=" + shlex.join(cmd)]),
    "xfce4-terminal": dict(program="xfce4-terminal", dbus=True,
                           argv=lambda rows, cmd: ["xfce4-terminal", "--disable-server",
                                                   *geometry(rows, ["--geometry", "80xROWS"]),
                                                   "-x", *cmd]),
    "gnome-terminal": dict(program="gnome-terminal", dbus=True,
                           argv=lambda rows, cmd: ["gnome-terminal", "--wait", *geometry(
                               rows, ["--geometry=80xROWS"]), "--", *cmd]),
    "konsole": dict(program="konsole", dbus=True,
                    argv=lambda rows, cmd: ["konsole", "--nofork", *geometry(
                        rows, ["-p", "TerminalColumns=80", "-p", "TerminalRows=ROWS"]),
                        "-e", *cmd]),
}


def tools_available(name):
    needed = [TERMINALS[name]["program"], "Xvfb", "xdotool", "xwd"]
    if TERMINALS[name].get("dbus"):
        needed.append("dbus-run-session")
    return all(shutil.which(tool) for tool in needed)


def reference(*args):
    return subprocess.run([REFERENCE, *args], check=True, capture_output=True,
                          text=True).stdout


def menu_cells():
    """The menu screen as the in-memory console shows it: rows of (glyph, fg, bg) with the
    colours as 8-bit (r, g, b)."""
    lines = reference("cells", "menu").split("\n")
    colours = [tuple(int(v) for v in line.split()) for line in lines[25:41]]
    rows = []
    for line in lines[:25]:
        row = []
        for cell in line.split():
            glyph, attribute = int(cell[:2], 16), int(cell[2:], 16)
            row.append((glyph, colours[attribute & 0x0F], colours[(attribute >> 4) & 0x07]))
        rows.append(row)
    return rows


class Terminal:
    """One terminal on the test's X server with the program in it."""

    def __init__(self, test, name, rows=ROWS):
        self.control = tempfile.mkdtemp(prefix="appgen-matrix-")
        for folder in ("work", "tmp", "home", "runtime"):
            os.mkdir(os.path.join(self.control, folder), 0o700)
        self.workdir = os.path.join(self.control, "work")
        test.addCleanup(self.close)
        wrapper = os.path.join(self.control, "run.sh")
        with open(wrapper, "w") as f:
            f.write(WRAPPER)
        os.chmod(wrapper, 0o755)
        shutil.copy(os.path.join(HERE, "terminal_state.py"), os.path.join(self.control, "state.py"))
        home = os.path.join(self.control, "home")
        # A fresh user: the terminal's defaults, no settings written anywhere else.
        environment = dict(os.environ, DISPLAY=window_e2e.DISPLAY, HOME=home,
                           XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_DATA_HOME=os.path.join(home, ".local/share"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"),
                           XDG_RUNTIME_DIR=os.path.join(self.control, "runtime"),
                           GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", LANG="C.UTF-8",
                           LC_ALL="C.UTF-8")
        for variable in ("TERM_PROGRAM", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID",
                         "XTERM_VERSION", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                         "COLORTERM", "TMUX", "STY"):
            environment.pop(variable, None)
        terminal = TERMINALS[name]
        argv = terminal["argv"](rows, [wrapper, self.control, os.path.abspath(BINARY)])
        if terminal.get("dbus"):
            argv = ["dbus-run-session", "--"] + argv
        self.errors = open(os.path.join(self.control, "stderr"), "w+")
        # A process group of its own, so that the terminal's helpers go with it.
        self.process = subprocess.Popen(argv, cwd=home, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=self.errors,
                                        stderr=self.errors, start_new_session=True)
        self.before = self.wait_json("before.json", "the terminal's state before the run")
        self.window = self.find_window()
        self.grid = self.find_grid()

    def close(self):
        open(os.path.join(self.control, "done"), "w").close()
        try:
            self.process.wait(3)
        except subprocess.TimeoutExpired:
            pass
        for signo in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, signo)
            except ProcessLookupError:
                break
            time.sleep(0.3)
        self.process.wait()
        self.errors.close()
        shutil.rmtree(self.control, ignore_errors=True)

    def read(self, name):
        try:
            with open(os.path.join(self.control, name)) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_json(self, name, what):
        def ready():
            if self.process.poll() is not None:
                raise AssertionError("the terminal ended: " + self.stderr())
            text = self.read(name)
            return json.loads(text) if text else None
        return window_e2e.wait_for(ready, what, TIMEOUT)

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read()[-2000:]

    def find_window(self):
        """The biggest window but the screen's own: the terminal's. There is no window manager, so
        the keyboard goes where the pointer is: it is put in the middle of the window."""
        screen = tuple(int(v) for v in SCREEN.split("x")[:2])

        def biggest():
            found = window_e2e.xdotool("search", "--onlyvisible", "--name", "", check=False)
            best = None
            for window in found.split():
                shape = window_e2e.xdotool("getwindowgeometry", window, check=False)
                if "Geometry: " not in shape:
                    continue
                w, h = (int(v) for v in shape.split("Geometry: ")[1].split()[0].split("x"))
                if (w, h) != screen and (best is None or w * h > best[0]):
                    best = (w * h, window, w, h)
            return best and best[1:]
        window, width, height = window_e2e.wait_for(biggest, "the terminal's window", TIMEOUT)
        # No window manager gives it the focus: with the pointer's focus alone, alacritty
        # never sees Alt held.
        window_e2e.xdotool("windowfocus", "--sync", window, check=False)
        window_e2e.xdotool("mousemove", "--window", window, str(width // 2), str(height // 2))
        return window

    # Looking

    def shot(self):
        # xwd fails now and then while a window comes or goes (a BadMatch): again.
        for attempt in range(SHOT_ATTEMPTS):
            result = subprocess.run(["xwd", "-display", window_e2e.DISPLAY, "-root", "-silent"],
                                    capture_output=True)
            if result.returncode == 0:
                return window_e2e.read_xwd(result.stdout)[2]
            time.sleep(0.1)
        raise AssertionError("xwd: " + result.stderr.decode(errors="replace"))

    def find_grid(self):
        """(left, top, cell width, cell height, rows) from the two magenta cells."""
        def marks():
            rows = self.shot()
            xs, ys = [], []
            for y, row in enumerate(rows):
                for x in range(0, len(row) // 3):
                    r, g, b = row[3 * x:3 * x + 3]
                    if r > 200 and g < 60 and b > 200:
                        xs.append(x)
                        ys.append(y)
            columns, lines = self.before["size"]
            # Both cells drawn: a cell is at least a pixel each way.
            if not xs or max(xs) - min(xs) < columns or max(ys) - min(ys) < lines:
                return None
            return min(xs), min(ys), max(xs), max(ys)
        left, top, right, bottom = window_e2e.wait_for(marks, "the marked cells", TIMEOUT)
        columns, lines = self.before["size"]
        # Cells are whole pixels; a mark may leave out a column of its own.
        return (left, top, round((right - left + 1) / columns), round((bottom - top + 1) / lines),
                lines)

    def cell_pixels(self, shot, column, row):
        left, top, width, height, _ = self.grid
        x0, x1 = round(left + (column - 1) * width), round(left + column * width)
        y0, y1 = round(top + (row - 1) * height), round(top + row * height)
        for y in range(y0 + MARGIN, y1 - MARGIN):
            line = shot[y]
            for x in range(x0 + MARGIN, x1 - MARGIN):
                yield tuple(line[3 * x:3 * x + 3])

    def grid_rows(self, shot):
        left, top, width, height, lines = self.grid
        x0, x1 = round(left), round(left + COLUMNS * width)
        return [row[3 * x0:3 * x1] for row in shot[round(top):round(top + lines * height)]]

    def settle(self, timeout=TIMEOUT):
        """Waits until the cells are lit and at rest: nothing but a blinking cursor changes
        for a while (a fade or a repaint is over, an editor waits for keys)."""
        blink = self.grid[3] + 2
        cell = self.grid[2] * self.grid[3]

        def sample():
            rows = self.grid_rows(self.shot())
            return sum(sum(v >= LIT for v in row[1::3]) for row in rows) >= LIT_CELLS * cell, rows

        def same(earlier, now):
            return (earlier[0] and now[0]
                    and sum(a != b for a, b in zip(earlier[1], now[1])) <= blink)
        waiting.wait_quiet(sample, "the screen to come to rest", QUIET, timeout, interval=0.02,
                           same=same)

    # Doing

    def start(self):
        """The program, once its first screen has replaced the marks and come to rest."""
        marked = self.grid_rows(self.shot())
        open(os.path.join(self.control, "go"), "w").close()
        window_e2e.wait_for(lambda: self.grid_rows(self.shot()) != marked, "the program's start",
                            TIMEOUT)
        self.settle()

    def click(self, column, row):
        left, top, width, height, _ = self.grid
        x = round(left + (column - 0.5) * width)
        y = round(top + (row - 0.5) * height)
        window_e2e.xdotool("mousemove", str(x), str(y), "click", "1")

    def step(self, step):
        if "key" in step:
            window_e2e.xdotool("key", KEYS[step["key"]])
        elif "scan" in step:
            window_e2e.xdotool("key", SCANS[step["scan"]])
        elif "text" in step:
            window_e2e.xdotool("type", "--delay", TYPE_DELAY_MS, step["text"])
            # xdotool types a letter the keyboard lacks by mapping it to a spare key for a
            # moment; alacritty takes the mapping back slowly, and a key with Alt pressed
            # meanwhile comes without it.
            if any(ord(c) > 0x7F for c in step["text"]):
                time.sleep(KEYMAP_SETTLE_S)
            return
        elif "click" in step:
            self.click(*step["click"])
        elif "wait" in step:
            time.sleep(step["wait"] * WAIT_SCALE / 1000)
            return
        self.settle()

    def wait_exit(self):
        return int(window_e2e.wait_for(lambda: self.read("status").strip(), "the end of the run",
                                       TIMEOUT))


class Matrix(unittest.TestCase):
    def test_a_whole_application_the_menu_s_colours_and_the_terminal_given_back(self):
        t = Terminal(self, TERMINAL)
        before = t.before
        print("%s: %s, %d rows, cells %.1fx%.1f px; asked before: %r" % (
            TERMINAL, terminal_variables(t.read("environment")), t.grid[4], t.grid[2],
            t.grid[3], before["raw"]), file=sys.stderr)
        t.start()

        # The menu: each cell in its colours, whatever the font draws. What the terminal
        # shows of its own over the cells for a while (Konsole's size after its start) is
        # waited out.
        expected = menu_cells()[:t.grid[4]]

        def compare():
            shot = t.shot()
            wrong, inked = [], []
            for row, cells in enumerate(expected, 1):
                for column, (glyph, fg, bg) in enumerate(cells, 1):
                    pixels = list(t.cell_pixels(shot, column, row))
                    fits, ink = cell_shows(pixels, glyph, fg, bg)
                    if not fits:
                        wrong.append((column, row, glyph, fg, bg, sorted(set(pixels))[:4]))
                    if ink is not None:
                        inked.append(ink)
            return shot, wrong, inked

        deadline = time.monotonic() + TIMEOUT
        shot, wrong, inked = compare()
        while wrong and time.monotonic() < deadline:
            time.sleep(0.2)
            shot, wrong, inked = compare()
        if os.environ.get("APPGEN_E2E_SHOT"):
            save_png(shot, os.environ["APPGEN_E2E_SHOT"] + ".menu.png")
        self.assertEqual(wrong, [], "%d cells of the menu in other colours" % len(wrong))
        self.assertGreater(sum(inked), len(inked) * INK_CELLS, "the text colours are not seen")

        for step in map(json.loads, reference("steps", "terminal").splitlines()):
            t.step(step)
        try:
            code = t.wait_exit()
        finally:
            if os.environ.get("APPGEN_E2E_SHOT"):
                save_png(t.shot(), os.environ["APPGEN_E2E_SHOT"] + ".end.png")
        self.assertEqual(code, 0)

        with tempfile.TemporaryDirectory(prefix="appgen-matrix-ref-") as expected:
            names = reference("file", expected, "terminal").split()
            self.assertEqual(sorted(os.listdir(t.workdir)), names)
            for name in names:
                with open(os.path.join(expected, name), "rb") as f, \
                        open(os.path.join(t.workdir, name), "rb") as g:
                    self.assertEqual(g.read(), f.read(), name)

        after = t.wait_json("after.json", "the terminal's state after the run")
        print("%s: asked after: %r" % (TERMINAL, after["raw"]), file=sys.stderr)
        for what in ("colours", "cursor_style", "modes"):
            self.assertEqual(after[what], before[what], what)


def terminal_variables(environment):
    names = ("TERM", "COLORTERM", "VTE_VERSION", "KONSOLE_VERSION", "TERM_PROGRAM",
             "KITTY_WINDOW_ID", "XTERM_VERSION")
    found = dict(line.split("=", 1) for line in environment.splitlines() if "=" in line)
    return " ".join("%s=%s" % (n, found[n]) for n in names if n in found)


def cell_shows(pixels, glyph, fg, bg):
    """Whether every pixel of the cell lies between its two colours (a glyph's edges blend
    them; a blank cell is all background), and whether it shows ink: a font may lack the
    glyph, so that is only counted."""
    if glyph in BLANK_GLYPHS or fg == bg:
        fits = all(max(abs(p - q) for p, q in zip(pixel, bg)) <= COLOUR_SLACK
                   for pixel in pixels)
        return fits, None
    low = [min(a, b) - COLOUR_SLACK for a, b in zip(fg, bg)]
    high = [max(a, b) + COLOUR_SLACK for a, b in zip(fg, bg)]
    fits = all(all(lo <= p <= hi for p, lo, hi in zip(pixel, low, high)) for pixel in pixels)
    reach = max(abs(a - b) for a, b in zip(fg, bg))
    return fits, any(max(abs(p - q) for p, q in zip(pixel, bg)) >= INK_SHARE * reach
                     for pixel in pixels)


def save_png(rows, path):
    """Rows of (r, g, b) bytes as a PNG file, to look at after a failure."""
    width = len(rows[0]) // 3
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
                + chunk(b"IEND", b""))


def main():
    global BINARY, REFERENCE, TERMINAL
    if len(sys.argv) < 4 or sys.argv[3] not in TERMINALS:
        print(__doc__, file=sys.stderr)
        return 2
    BINARY, REFERENCE, TERMINAL = sys.argv[1:4]
    if not tools_available(TERMINAL):
        print("%s, Xvfb, xdotool or xwd is not installed: skipping" % TERMINAL)
        return 77
    server, window_e2e.DISPLAY = window_e2e.start_server(SCREEN)
    try:
        program = unittest.main(argv=[sys.argv[0]] + sys.argv[4:], exit=False, verbosity=2)
    finally:
        server.terminate()
        server.wait()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())

