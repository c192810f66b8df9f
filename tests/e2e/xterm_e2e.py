#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end runs of the program in a real xterm on a private X server (Xvfb). An xterm
opens at 80x24, one row short of the screen.

Usage: xterm_e2e.py PATH-TO-APPGEN [unittest arguments]
Exits 77 (skipped) when xterm, Xvfb or xdotool is not installed.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import window_e2e

BINARY = None
TIMEOUT = 30.0
MENU = "application"  # on every menu line of the title screen
TOO_SMALL = "appgen needs an 80x24 terminal; this one is 80x23 (Ctrl-C quits)"
# What lets xterm act on the program's request to grow; off unless the user turns it on.
ALLOW_WINDOW_OPS = "XTerm*allowWindowOps: true"
# F12 is the test's own key: it writes what the xterm shows into a file, as text.
DUMP_KEY = "F12"
# The shell around the program: says which terminal it is on, waits for the test to look
# at it, runs the program as `make run` does, and stays until the test has looked again.
WRAPPER = """#!/bin/sh
tty > "$1/tty"
while [ ! -e "$1/go" ]; do sleep 0.05; done
"$2"
echo $? > "$1/status.new" && mv "$1/status.new" "$1/status"
while [ ! -e "$1/done" ]; do sleep 0.05; done
"""


def tools_available():
    return all(shutil.which(tool) for tool in ("xterm", "Xvfb", "xdotool"))


class Xterm:
    """An xterm with the program in it, started once the test has seen the xterm's size."""

    def __init__(self, test, resources=()):
        self.control = tempfile.mkdtemp(prefix="appgen-xterm-")
        self.workdir = tempfile.mkdtemp(prefix="appgen-xterm-work-")
        self.tmpdir = tempfile.mkdtemp(prefix="appgen-xterm-tmp-")
        test.addCleanup(self.close)
        wrapper = os.path.join(self.control, "run.sh")
        with open(wrapper, "w") as f:
            f.write(WRAPPER)
        os.chmod(wrapper, 0o755)
        self.dumps = os.path.join(self.control, "screen")
        environment = dict(os.environ, DISPLAY=window_e2e.DISPLAY, SDL_AUDIODRIVER="dummy",
                           TMPDIR=self.tmpdir, LC_ALL="C.UTF-8")
        # A terminal of its own, whatever the test itself runs in.
        for name in ("TMUX", "STY", "APPGEN_DISPLAY", "COLUMNS", "LINES"):
            environment.pop(name, None)
        arguments = ["xterm"]
        for resource in (*resources, "XTerm*printFileImmediate: " + self.dumps,
                         "XTerm*printAttributes: 0",
                         "XTerm*VT100.translations: #override <Key>%s: print-immediate()"
                         % DUMP_KEY):
            arguments += ["-xrm", resource]
        arguments += ["-e", wrapper, self.control, os.path.abspath(BINARY)]
        self.errors = open(os.path.join(self.control, "stderr"), "w+")
        self.process = subprocess.Popen(arguments, cwd=self.workdir, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=self.errors,
                                        stderr=self.errors)
        self.tty = self.wait_for(lambda: self.read("tty").strip(), "the xterm's terminal")
        self.window = self.wait_for(
            lambda: self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid),
                                 check=False).split(), "the xterm's window")[0]
        self.xdotool("windowfocus", "--sync", self.window)

    def close(self):
        open(os.path.join(self.control, "done"), "w").close()
        if not self.read("status"):
            self.process.terminate()  # a hang-up for whatever still runs in it
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.errors.close()
        for folder in (self.control, self.workdir, self.tmpdir):
            shutil.rmtree(folder, ignore_errors=True)

    def read(self, name):
        try:
            with open(os.path.join(self.control, name)) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def xdotool(self, *args, check=True):
        return window_e2e.xdotool(*args, check=check)

    def wait_for(self, condition, what, timeout=TIMEOUT):
        return window_e2e.wait_for(condition, what, timeout)

    # Looking

    def size(self):
        """(columns, rows) of the xterm's terminal, as the program reads it."""
        rows, columns = subprocess.run(["stty", "-F", self.tty, "size"], check=True,
                                       capture_output=True, text=True).stdout.split()
        return int(columns), int(rows)

    def pixel_height(self):
        geometry = self.xdotool("getwindowgeometry", self.window)
        return int(geometry.split("Geometry: ")[1].split("x")[1].split()[0])

    def screen(self):
        """The lines the xterm shows, as its own dump of them."""
        for old in glob.glob(self.dumps + "*"):
            os.remove(old)
        self.xdotool("key", DUMP_KEY)

        def written():
            files = glob.glob(self.dumps + "*")
            if not files:
                return None
            with open(files[0], encoding="utf-8", errors="replace") as f:
                text = f.read()
            return text if text.endswith("\n") else None

        return self.wait_for(written, "the xterm's dump of its screen").split("\n")[:-1]

    def wait_screen(self, condition, what):
        def shown():
            lines = self.screen()
            return lines if condition(lines) else None
        return self.wait_for(shown, what)

    def wait_still(self, what):
        """The lines once two dumps in a row are alike."""
        last = [None]

        def alike():
            now = self.screen()
            if now == last[0]:
                return now
            last[0] = now
            return None
        return self.wait_for(alike, what)

    def wait_title(self):
        return self.wait_screen(lambda lines: any(MENU in line.lower() for line in lines),
                                "the title screen")

    # Doing

    def start(self):
        open(os.path.join(self.control, "go"), "w").close()

    def key(self, name):
        self.xdotool("key", name)

    def wait_exit(self):
        return int(self.wait_for(lambda: self.read("status").strip(), "the end of the run"))

    def wait_size(self, size, what):
        self.wait_for(lambda: self.size() == size, what, timeout=5)


class AllowedToGrow(unittest.TestCase):
    def test_an_xterm_that_allows_it_grows_one_row_for_the_title_and_shrinks_back(self):
        x = Xterm(self, resources=[ALLOW_WINDOW_OPS])
        self.assertEqual(x.size(), (80, 24))
        height = x.pixel_height()
        x.start()
        lines = x.wait_title()
        self.assertEqual(x.size(), (80, 25))
        self.assertEqual(len(lines), 25)
        self.assertFalse(any("needs an" in line for line in lines), lines)
        self.assertGreater(x.pixel_height(), height)
        x.key("Escape")
        self.assertEqual(x.wait_exit(), 0)
        x.wait_size((80, 24), "the xterm to get its own size back")
        self.assertEqual(x.pixel_height(), height)


class DefaultSize(unittest.TestCase):
    def test_a_default_xterm_keeps_80x24_and_shows_all_but_the_last_row(self):
        x = Xterm(self)
        self.assertEqual(x.size(), (80, 24))
        x.start()
        # It ignores the request to grow: the title shows without its last row, once whole
        # (two looks alike: a dump may catch a frame half drawn).
        x.wait_title()
        lines = x.wait_still("the title at rest")
        self.assertEqual(x.size(), (80, 24))
        self.assertEqual(len(lines), 24)
        self.assertFalse(any("needs an" in line for line in lines), lines)
        # A window one row taller, as the user makes it: the same rows, the last one added.
        x.xdotool("windowsize", "--usehints", x.window, "80", "25")
        x.wait_size((80, 25), "the xterm one row taller")
        taller = x.wait_screen(lambda shown: len(shown) == 25 and shown[24].strip(),
                               "the title's last row")
        # The same rows (a blank drawn or left undrawn at a row's end is the same blank).
        self.assertEqual([line.rstrip() for line in taller[:24]], [line.rstrip() for line in lines])
        # One row shorter than that is too small.
        x.xdotool("windowsize", "--usehints", x.window, "80", "23")
        x.wait_screen(lambda shown: shown and shown[0].strip() == TOO_SMALL,
                      "the line that says what is needed")
        x.key("Escape")  # ignored while the screen cannot be seen
        x.xdotool("windowsize", "--usehints", x.window, "80", "24")
        self.assertEqual([line.rstrip() for line in x.wait_title()],
                         [line.rstrip() for line in lines])
        x.key("Escape")
        self.assertEqual(x.wait_exit(), 0)
        # The give-back is ignored as the request was: the window keeps the user's size.
        time.sleep(0.5)
        self.assertEqual(x.size(), (80, 24))


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not tools_available():
        print("xterm, Xvfb or xdotool is not installed: skipping the xterm tests")
        return 77
    global BINARY
    BINARY = sys.argv[1]
    server, window_e2e.DISPLAY = window_e2e.start_server()
    try:
        program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    finally:
        server.terminate()
        server.wait()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
