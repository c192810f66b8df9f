#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end runs of the program in its window, on a private X server (Xvfb), driven
with xdotool like a person at the keyboard and mouse.

Usage: window_e2e.py PATH-TO-APPGEN PATH-TO-WEB-REFERENCE [unittest arguments]
Exits 77 (skipped) when Xvfb, xdotool or xwd is not installed. The closing screen is held
against the frame that tests/web/web_reference renders of the same run.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import terminal_e2e
import waiting

BINARY = None
REFERENCE = None
DISPLAY = None
TIMEOUT = 30.0
# On this screen the window opens at 1x: 720x400 pixels shown at 4:3.
SCREEN = "1280x1024x24"
WIDTH, HEIGHT = 720, 540
FRAME_WIDTH, FRAME_HEIGHT = 720, 400
# Rows of the window that may change while the program sits still: the blinking cursor.
BLINK_ROWS = 8
QUIET = 0.3
# tmux's key names, as the terminal tests write their moves, in xdotool's words.
KEYS = {"Enter": "Return", "NPage": "Next", "PPage": "Prior", "BTab": "shift+Tab",
        "M-s": "alt+s"}
# What the title says while a last screen waits.
DISMISSAL_HINT = "a key or a click closes this window"
# Closing screen against the renderer's frame: the mean difference of a channel, and the
# share of pixels off by more than OFF_LEVELS (the cursor may have blinked in between).
MEAN_TOLERANCE = 0.25
OFF_LEVELS = 48
OFF_SHARE = 0.001


def tools_available():
    return all(shutil.which(tool) for tool in ("Xvfb", "xdotool", "xwd"))


def start_server(screen=SCREEN):
    """A private X server; returns it and its display name."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen,
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    return server, ":" + number


def read_xwd(data):
    """Rows of (r, g, b) bytes from an xwd dump of a TrueColor window, its pixels 32 or 24
    bits each (the server picks: 24 once a client has asked for that format)."""
    header = struct.unpack(">25I", data[:100])
    size, width, height, order, bits, per_line, colours = (
        header[0], header[4], header[5], header[7], header[11], header[12], header[19])
    step = bits // 8
    assert order == 0 and step in (3, 4) and per_line >= width * step, (order, bits, per_line)
    pixels = data[size + colours * 12:]
    rows = []
    for y in range(height):
        line = pixels[y * per_line:y * per_line + width * step]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::step], line[1::step], line[0::step]
        rows.append(bytes(rgb))
    return width, height, rows


def scaled_reference(raw):
    """The renderer's frame as the window shows it at 1x: each row doubled (the whole-factor
    step, pixel for pixel), then 800 rows smoothed to 540 by linear filtering."""
    frame = [bytearray() for _ in range(FRAME_HEIGHT)]
    for y in range(FRAME_HEIGHT):
        line = raw[y * FRAME_WIDTH * 4:(y + 1) * FRAME_WIDTH * 4]
        frame[y] = bytearray(FRAME_WIDTH * 3)
        frame[y][0::3], frame[y][1::3], frame[y][2::3] = line[0::4], line[1::4], line[2::4]
    tall = 2 * FRAME_HEIGHT
    rows = []
    for y in range(HEIGHT):
        v = (y + 0.5) * tall / HEIGHT - 0.5
        top = max(0, min(tall - 1, int(v // 1)))
        bottom = min(tall - 1, top + 1)
        weight = min(max(v - top, 0.0), 1.0)
        a, b = frame[top // 2], frame[bottom // 2]
        rows.append(bytes(round(p * (1 - weight) + q * weight) for p, q in zip(a, b)))
    return rows


def rendered_frames(run, pointer):
    """The renderer's last frame of that run (the cursor blinked on, then off), the mouse
    pointer left on the cell pointer as the host's pointer was."""
    with tempfile.TemporaryDirectory(prefix="appgen-e2e-frame-") as folder:
        out = os.path.join(folder, "frame")
        subprocess.run([REFERENCE, "frame", run, out, str(pointer[0]), str(pointer[1])],
                       check=True, stdout=subprocess.DEVNULL)
        frames = []
        for blink in ("on", "off"):
            with open("%s.%s.rgba" % (out, blink), "rb") as f:
                frames.append(f.read())
        return frames


def last_pointer_cell(case):
    """Where the case's moves leave the host's pointer: its last click."""
    moves = [move for move, _ in case["menu"]] + [move for _, _, move in case["form"]]
    moves += [move for _, move in case["free"]]
    return [move for move in moves if isinstance(move, tuple)][-1]


def xdotool(*args, check=True):
    """xdotool on the test's X server; what it printed."""
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=DISPLAY),
                          check=check, capture_output=True, text=True).stdout


def wait_for(condition, what, timeout=TIMEOUT):
    """condition()'s first true value, looked for every 50 ms until the timeout."""
    return waiting.wait_for(condition, what, timeout)


def send_close(window):
    """What a window manager sends when the user closes a window: WM_DELETE_WINDOW."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(DISPLAY.encode())
    message = ClientMessage(type=33, window=window, format=32)  # 33: ClientMessage
    message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(message))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class Run:
    """The program in its window, started without a terminal."""

    def __init__(self, test, env=None):
        self.workdir = tempfile.mkdtemp(prefix="appgen-e2e-work-")
        self.tmpdir = tempfile.mkdtemp(prefix="appgen-e2e-tmp-")
        self.control = tempfile.mkdtemp(prefix="appgen-e2e-")
        environment = dict(os.environ, DISPLAY=DISPLAY, SDL_AUDIODRIVER="dummy",
                           TMPDIR=self.tmpdir)
        environment.pop("APPGEN_DISPLAY", None)
        environment.update(env or {})
        # In a sanitizer build: Mesa's drivers are unloaded at the end with allocations that
        # LeakSanitizer can no longer name. Leaks of ours are the unit tests' to find.
        environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        self.errors = open(os.path.join(self.control, "stderr"), "w+")
        self.process = subprocess.Popen([os.path.abspath(BINARY)], cwd=self.workdir,
                                        env=environment, stdin=subprocess.DEVNULL,
                                        stdout=self.errors, stderr=self.errors)
        test.addCleanup(self.close)
        # Only once it is mapped can it take the focus.
        found = self.wait_for(lambda: self.xdotool("search", "--onlyvisible", "--pid",
                                                   str(self.process.pid), check=False).split(),
                              "the window")
        self.window = found[0]
        self.xdotool("windowfocus", "--sync", self.window)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.errors.close()
        for folder in (self.workdir, self.tmpdir, self.control):
            shutil.rmtree(folder, ignore_errors=True)

    def xdotool(self, *args, check=True):
        return xdotool(*args, check=check)

    def xprop(self, name):
        return subprocess.run(["xprop", "-display", DISPLAY, "-id", self.window, name],
                              check=True, capture_output=True, text=True).stdout

    def title(self):
        """The window's title as a window manager reads it (UTF-8)."""
        shown = self.xprop("_NET_WM_NAME").split(" = ", 1)[1].strip()
        return shown[1:-1].encode("latin-1").decode("unicode_escape")

    def wait_for(self, condition, what, timeout=TIMEOUT):
        return wait_for(condition, what, timeout)

    # Looking

    def shot(self):
        data = subprocess.run(["xwd", "-display", DISPLAY, "-id", self.window, "-silent"],
                              check=True, capture_output=True).stdout
        return read_xwd(data)

    def settle(self, timeout=TIMEOUT):
        """Waits until the window is lit and at rest: nothing but the cursor's blink changes
        for a while (a fade or a repaint is over, an editor waits for keys)."""
        def at_rest(earlier, rows):
            lit = any(max(row) >= 0x80 for row in rows)
            return lit and sum(a != b for a, b in zip(rows, earlier)) <= BLINK_ROWS
        return waiting.wait_quiet(lambda: self.shot()[2], "the window to come to rest", QUIET,
                                  timeout, 0.03, same=at_rest)

    def changed_from(self, rows):
        self.wait_for(lambda: sum(a != b for a, b in zip(self.shot()[2], rows)) > BLINK_ROWS,
                      "the window to change")

    # Doing

    def move(self, how):
        """A key by its tmux name, or a click on the cell how = (column, row)."""
        if isinstance(how, tuple):
            column, row = how
            x = (column - 1) * 9 + 4
            y = ((row - 1) * 16 + 8) * HEIGHT // FRAME_HEIGHT
            self.xdotool("mousemove", "--window", self.window, str(x), str(y), "click", "1")
        else:
            self.xdotool("key", KEYS.get(how, how))

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def field(self, text, move):
        if text:
            self.type(text)
        self.settle()
        self.move(move)
        self.settle()

    def page(self, move):
        """A move that fades to another page: waits for the new one to be lit."""
        before = self.settle()
        self.move(move)
        self.changed_from(before)
        return self.settle()

    def wait_exit(self, timeout=TIMEOUT):
        return self.process.wait(timeout)

    def files_left(self):
        return sorted(os.listdir(self.workdir))

    def temporary_files_left(self):
        return sorted(os.listdir(self.tmpdir))

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read()


def libraries(pid):
    """The file names of the shared libraries the process has mapped."""
    with open("/proc/%d/maps" % pid) as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}


def loads_opengl(pid):
    return any(name.startswith(("libGL", "libEGL", "libLLVM")) for name in libraries(pid))


class WholeApplication(unittest.TestCase):
    """Without a graphics card the window draws on the CPU and never loads OpenGL."""

    env = {}
    opengl = False

    def test_a_whole_application_is_written_and_the_closing_screen_is_the_renderers(self):
        case = terminal_e2e.application_case("coder")
        s = Run(self, env=self.env)
        self.assertEqual(loads_opengl(s.process.pid), self.opengl)
        self.assertEqual(s.xprop("WM_CLASS").split("=")[1].strip(), '"appgen", "appgen"')
        self.assertIn("= %d" % s.process.pid, s.xprop("_NET_WM_PID"))
        self.assertEqual(s.shot()[:2], (WIDTH, HEIGHT))
        s.settle()
        for move, lit in case["menu"]:
            if lit:
                s.field("", move)  # a line lights up
            else:
                s.page(move)
        answers = {}
        for field, answer, move in case["form"][:-1]:
            answers[field] = answer
            s.field(answer, move)
        field, answer, move = case["form"][-1]
        answers[field] = answer
        s.type(answer)
        s.page(move)
        for text, move in case["free"][:-1]:
            s.field(text, move)
        text, move = case["free"][-1]
        s.type(text)
        shown = s.page(move)

        # The window stays on the closing screen until a key; its title names the file in
        # full and says how to close it.
        time.sleep(0.5)
        self.assertIsNone(s.process.poll(), "the window went away by itself")
        base = answers[2] + "-" + case["code"]
        self.assertEqual(s.files_left(), [base + ".APP"])
        self.assertEqual(s.title(), "appgen: saved %s; %s" % (
            os.path.join(os.path.realpath(s.workdir), base + ".APP"), DISMISSAL_HINT))
        s.move("space")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.temporary_files_left(), [])
        self.assertEqual(s.stderr(), "")

        with open(os.path.join(s.workdir, base + ".APP"), "rb") as f:
            lines = f.read().split(b"\r\n")
        questions = terminal_e2e.COMMON_QUESTIONS + terminal_e2e.SECTION_QUESTIONS[case["name"]]
        self.assertEqual(terminal_e2e.questions_and_answers(lines),
                         [(questions[n - 1], answers[n]) for n in case["written"]])
        free_lines = case["lines"] + [""] * (15 - len(case["lines"]))
        self.assertEqual(lines[-16:-1], [b"  " + line.encode("cp437") for line in free_lines])

        # Against the same run's last frame from the renderer, with the cursor as it blinked.
        differences = []
        for frame in rendered_frames(case["name"], last_pointer_cell(case)):
            total = off = 0
            for got, want in zip(shown, scaled_reference(frame)):
                for p, q in zip(got, want):
                    d = abs(p - q)
                    total += d
                    off += d > OFF_LEVELS
            differences.append((total / (WIDTH * HEIGHT * 3), off))
        mean, off = min(differences)
        print("closing screen against the renderer: mean %.3f, %.4f%% off by more than %d"
              % (mean, 100.0 * off / (WIDTH * HEIGHT * 3), OFF_LEVELS), file=sys.stderr)
        self.assertLess(mean, MEAN_TOLERANCE)
        self.assertLess(off / (WIDTH * HEIGHT * 3), OFF_SHARE)


class WholeApplicationOnTheRenderer(WholeApplication):
    """The same through SDL's OpenGL renderer, as where a graphics card draws: a renderer
    asked for by name is taken."""

    env = {"SDL_RENDER_DRIVER": "opengl"}
    opengl = True


class PcKeys(unittest.TestCase):
    def test_ctrl_h_shift_home_and_o_acute_give_what_a_pc_gave(self):
        s = Run(self)
        s.settle()
        s.field("", "Down")  # the coder form
        s.page("Enter")
        s.field("", "Tab")
        # The abbreviation: Ctrl-H is Backspace.
        s.type("ZX")
        s.settle()
        s.xdotool("key", "ctrl+h")
        s.type("D")
        s.page("NPage")
        # Shift-Home is Home; ó is a letter no field takes, never Alt-S.
        s.type("abc")
        s.settle()
        s.xdotool("key", "shift+Home")
        s.type("X")
        s.settle()
        s.move("End")
        s.type(" canci\u00f3n")
        s.settle()
        self.assertEqual(s.files_left(), [])
        s.page("M-s")
        self.assertEqual(s.files_left(), ["ZD-CODE.APP"])
        s.move("space")
        self.assertEqual(s.wait_exit(), 0)
        with open(os.path.join(s.workdir, "ZD-CODE.APP"), "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual(lines[-16], b"  Xabc cancin")


class CloseOnAForm(unittest.TestCase):
    def test_closing_the_window_on_a_form_ends_the_run_with_nothing_left(self):
        s = Run(self)
        s.settle()
        s.page("Enter")
        s.type("Zed")
        s.settle()
        send_close(int(s.window))
        self.assertEqual(s.wait_exit(), 129)
        self.assertEqual(s.files_left(), [])
        self.assertEqual(s.temporary_files_left(), [])
        self.assertEqual(s.stderr(), "")


class Signals(unittest.TestCase):
    def test_every_end_signal_ends_the_window_by_that_signal_with_nothing_left(self):
        # As in the terminal: the run unwinds and the process ends by the signal (128 + N
        # to a shell); only a closed window is 129. One after another: keys go to the
        # window that has the focus.
        for signo in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1,
                      signal.SIGQUIT]:
            with self.subTest(signal=signo.name):
                s = Run(self)
                s.settle()
                s.page("Enter")
                s.type("Zed")
                s.settle()
                s.process.send_signal(signo)
                self.assertEqual(s.wait_exit(), -signo)
                self.assertEqual(s.files_left(), [])
                self.assertEqual(s.temporary_files_left(), [])
                s.close()


class EscapeOnTheMenu(unittest.TestCase):
    def test_the_blank_last_screen_goes_with_the_run(self):
        s = Run(self)
        s.settle()
        s.move("Escape")
        self.assertEqual(s.wait_exit(), 0)  # no key, no click
        self.assertEqual(s.files_left(), [])
        self.assertEqual(s.temporary_files_left(), [])
        self.assertEqual(s.stderr(), "")


class SoundError(unittest.TestCase):
    def test_the_error_line_is_shown_and_on_standard_error_until_a_key(self):
        s = Run(self, env={"MIDAS": "-s9"})
        s.settle()
        time.sleep(0.5)
        self.assertIsNone(s.process.poll(), "the window went away by itself")
        self.assertEqual(s.title(), "appgen: " + DISMISSAL_HINT)
        s.move("space")
        self.assertEqual(s.wait_exit(), 1)
        self.assertEqual(s.stderr(), "appgen: Zun SoundSystem ERROR: Illegal Sound Device\n")
        self.assertEqual(s.files_left(), [])


def main():
    global BINARY, DISPLAY, REFERENCE
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    if not tools_available():
        print("Xvfb, xdotool or xwd is not installed: skipping the window tests")
        return 77
    BINARY, REFERENCE = sys.argv[1], os.path.abspath(sys.argv[2])
    server, DISPLAY = start_server()
    try:
        program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    finally:
        server.terminate()
        server.wait()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
