# SPDX-License-Identifier: GPL-2.0-or-later
"""The program on a pseudo-terminal whose far end reads like a slow link, with a small
terminal model at the end of the link.

The link takes bytes from the pty into a 4 KB buffer only as fast as a token bucket lets
them through (so the program's writes fill the pty and wait, as on a serial line or a
congested connection); the model terminal sees each byte when it has crossed the link,
keeps the screen (glyphs and colours) and answers what a terminal answers (device
attributes, cursor position, mode reports) at that moment, like a real one. A link with a
round trip (delay, and up to jitter more, in seconds) shows each piece that much after it
crossed, never before the piece ahead of it; the answers come back at once.
"""

import collections
import fcntl
import os
import pty
import random
import re
import select
import signal
import struct
import subprocess
import termios
import time

LINK_BUFFER = 4096
BUCKET = 512  # bytes the link may send at once after a pause
COLUMNS, ROWS = 80, 25
# A jittery link holds each piece back up to this long; an answer is cut in up to
# ANSWER_CUTS places.
JITTER = 0.2
ANSWER_CUTS = 3

# The text-mode palette as 8-bit channels: every colour the screen shows once a fade is over.
STANDARD_COLOURS = {
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
    (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
    (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
}


def _scaled(digits):
    """An X colour channel of 1 to 4 hex digits as 8 bits."""
    value = int(digits, 16)
    return round(value * 255 / (16 ** len(digits) - 1))


class TerminalModel:
    """Enough of a terminal for what the program sends: cursor moves, REP, SGR colours,
    OSC 4 palette entries, and the answers to requests."""

    def __init__(self, synchronized_mode=0):
        self.cells = [[(" ", None, None)] * COLUMNS for _ in range(ROWS)]
        self.row, self.column = 1, 1
        self.fg = self.bg = None  # ("rgb", r, g, b), ("index", n) or None
        self.palette = {}
        self.last = None
        self.state = "ground"
        self.sequence = b""
        self.utf8 = b""
        self.synchronized_mode = synchronized_mode  # the value of a 2026 mode report
        self.requests = []  # (time, kind) of each request answered
        self.answers = b""

    # Colours as seen

    def seen(self, colour):
        if colour is None:
            return None
        if colour[0] == "rgb":
            return colour[1:]
        return self.palette.get(colour[1])

    def colours_in_use(self):
        found = set()
        for line in self.cells:
            for glyph, fg, bg in line:
                found.add(self.seen(bg))
                if glyph not in (" ", "\u00a0") and self.seen(fg) != self.seen(bg):
                    found.add(self.seen(fg))
        return found

    def shows_standard_colours(self):
        """In the text-mode palette, not all black: a fade is over."""
        colours = self.colours_in_use()
        return colours <= STANDARD_COLOURS and len(colours) > 2

    def text(self, row):
        return "".join(cell[0] for cell in self.cells[row - 1])

    # Bytes in

    def feed(self, data, now):
        for byte in data:
            self._byte(byte, now)

    def _byte(self, b, now):
        if b == 0x18:  # CAN ends whatever sequence was open
            self.state, self.sequence = "ground", b""
            return
        if self.state == "ground":
            if b == 0x1B:
                self.state, self.sequence = "escape", b""
            elif b == 0x0D:
                self.column = 1
            elif b == 0x0A:
                self.row = min(self.row + 1, ROWS)
            elif b >= 0x20:
                self._utf8(b)
        elif self.state == "escape":
            if b == ord("["):
                self.state = "csi"
            elif b in (ord("]"), ord("P"), ord("_"), ord("^"), ord("X")):
                self.state = "string"
            else:
                self.state = "ground"
            self.sequence = bytes([b]) if self.state == "string" else b""
        elif self.state == "csi":
            if 0x40 <= b <= 0x7E:
                self._control(self.sequence.decode("latin-1"), chr(b), now)
                self.state = "ground"
            else:
                self.sequence += bytes([b])
        elif self.state == "string":
            if b == 0x07 or (b == 0x5C and self.sequence.endswith(b"\x1b")):
                body = self.sequence.rstrip(b"\x1b")
                if body.startswith(b"]"):
                    self._osc(body[1:].decode("latin-1"))
                self.state = "ground"
            else:
                self.sequence += bytes([b])

    def _utf8(self, b):
        self.utf8 += bytes([b])
        try:
            glyph = self.utf8.decode("utf-8")
        except UnicodeDecodeError:
            if len(self.utf8) >= 4:
                self.utf8 = b""
            return
        self.utf8 = b""
        self._put(glyph)

    def _put(self, glyph):
        self.cells[self.row - 1][self.column - 1] = (glyph, self.fg, self.bg)
        self.last = glyph
        if self.column < COLUMNS:  # no autowrap: the last column takes what comes
            self.column += 1

    def _answer(self, text, kind, now):
        self.answers += text
        self.requests.append((now, kind))

    def _control(self, body, final, now):
        numbers = [int(n) if n.isdigit() else 0 for n in re.split(r"[;:]", body.lstrip("?>$ "))]
        count = max(numbers[0] if numbers else 1, 1)
        if final == "c" and body in ("", "0"):
            self._answer(b"\x1b[?62;22c", "attributes", now)
        elif final == "n" and body == "6":
            self._answer(b"\x1b[%d;%dR" % (self.row, self.column), "position", now)
        elif final == "p" and body == "?2026$":
            self._answer(b"\x1b[?2026;%d$y" % self.synchronized_mode, "mode", now)
        elif final == "H":
            self.row = min(max(numbers[0], 1), ROWS)
            self.column = min(max(numbers[1] if len(numbers) > 1 else 1, 1), COLUMNS)
        elif final == "G":
            self.column = min(count, COLUMNS)
        elif final == "C":
            self.column = min(self.column + count, COLUMNS)
        elif final == "D":
            self.column = max(self.column - count, 1)
        elif final == "A":
            self.row = max(self.row - count, 1)
        elif final == "B":
            self.row = min(self.row + count, ROWS)
        elif final == "b" and self.last is not None:
            for _ in range(count):
                self._put(self.last)
        elif final == "J" and body == "2":
            self.cells = [[(" ", self.fg, self.bg)] * COLUMNS for _ in range(ROWS)]
        elif final == "m":
            self._sgr([int(n) if n else 0 for n in body.split(";")] if body else [0])
        if final != "b":
            self.last = None

    def _sgr(self, p):
        k = 0
        while k < len(p):
            v = p[k]
            if v == 0:
                self.fg = self.bg = None
            elif 30 <= v <= 37:
                self.fg = ("index", v - 30)
            elif 90 <= v <= 97:
                self.fg = ("index", v - 90 + 8)
            elif 40 <= v <= 47:
                self.bg = ("index", v - 40)
            elif v in (38, 48) and k + 4 < len(p) and p[k + 1] == 2:
                colour = ("rgb", p[k + 2], p[k + 3], p[k + 4])
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                k += 4
            k += 1

    def _osc(self, body):
        if not body.startswith("4;"):
            return
        parts = body[2:].split(";")
        for index, colour in zip(parts[0::2], parts[1::2]):
            m = re.fullmatch(r"rgb:([0-9a-fA-F]{1,4})/([0-9a-fA-F]{1,4})/([0-9a-fA-F]{1,4})", colour)
            if m and index.isdigit():
                self.palette[int(index)] = tuple(_scaled(g) for g in m.groups())


class Jitter:
    """What the link does to bytes towards the program, seeded so that a failure comes
    back: an answer is cut at random points, each key stays whole, and every piece is held
    back up to JITTER seconds from when it was sent. Order is kept: a piece held long
    holds back those after it, but no piece waits longer than JITTER for its own sake, so
    the pieces of one answer come up to JITTER apart however many answers are on their
    way."""

    def __init__(self, seed):
        self.random = random.Random(seed)
        self.pending = []  # (time due, bytes), due times rising
        self.pieces = 0

    def send(self, data, now, whole=False):
        cuts = [] if whole else sorted(self.random.sample(range(1, len(data)),
                                                          min(ANSWER_CUTS, len(data) - 1)))
        due = max([now] + [t for t, _ in self.pending[-1:]])
        for start, end in zip([0] + cuts, cuts + [len(data)]):
            due = max(due, now + self.random.uniform(0, JITTER))
            self.pending.append((due, data[start:end]))
            self.pieces += 1

    def due(self, now):
        out = b""
        while self.pending and self.pending[0][0] <= now:
            out += self.pending.pop(0)[1]
        return out


class SlowLink:
    """The program on a pty, read through the link into the model. rate: bytes a second,
    None for no limit; delay and jitter: the round trip, in seconds; back: a Jitter for what
    goes the other way, None to send it at once."""

    def __init__(self, argv, env, rate, synchronized_mode=0, cwd=None, delay=0.0, jitter=0.0,
                 back=None):
        self.rate = rate
        self.delay, self.jitter = delay, jitter
        self.back = back
        self.outbound = bytearray()  # towards the program, not yet taken by the pty
        self.on_the_way = collections.deque()  # (when it arrives, piece)
        self.random = random.Random(1)  # every run sees the same link
        self.model = TerminalModel(synchronized_mode)
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                        cwd=cwd, preexec_fn=controlling_terminal)
        os.close(slave)
        os.set_blocking(self.master, False)
        self.buffer = bytearray()
        self.tokens = float(BUCKET)
        self.clock = time.monotonic()
        self.delivered = []  # (time, byte count) as each piece crossed the link
        self.closed = False

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.master)

    def type(self, data):
        """One key (or a pasted text) from the person at the terminal."""
        if self.back:
            self.back.send(data, time.monotonic(), whole=True)
        else:
            self._towards_program(data)

    def _towards_program(self, data=b""):
        """What goes to the program, in order: the pty takes only so much at once (its
        master is non-blocking), and the rest waits for the next step."""
        self.outbound += data
        while self.outbound:
            try:
                written = os.write(self.master, self.outbound)
            except BlockingIOError:
                return
            except OSError:
                self.outbound.clear()  # the program is gone
                return
            del self.outbound[:written]

    def step(self, wait=0.001):
        """Moves bytes along for about `wait` seconds."""
        want = [] if self.closed or len(self.buffer) >= LINK_BUFFER else [self.master]
        ready, _, _ = select.select(want, [], [], wait)
        if ready:
            try:
                data = os.read(self.master, LINK_BUFFER - len(self.buffer))
            except OSError:
                data = b""
            if not data:
                self.closed = True
            self.buffer += data
        now = time.monotonic()
        if self.rate is None:
            n = len(self.buffer)
        else:
            self.tokens = min(BUCKET, self.tokens + (now - self.clock) * self.rate)
            n = min(int(self.tokens), len(self.buffer))
            self.tokens -= n
        self.clock = now
        if n:
            piece = bytes(self.buffer[:n])
            del self.buffer[:n]
            self.on_the_way.append((self._arrival(now), piece))
        while self.on_the_way and self.on_the_way[0][0] <= now:
            piece = self.on_the_way.popleft()[1]
            n = len(piece)
            self.model.feed(piece, now)
            self.delivered.append((now, n))
            if self.model.answers:
                if self.back:
                    self.back.send(self.model.answers, now)
                else:
                    self._towards_program(self.model.answers)
                self.model.answers = b""
        if self.back:
            due = self.back.due(now)
            if due:
                self._towards_program(due)
        if self.outbound:
            self._towards_program()
        return now

    def _arrival(self, now):
        at = now + self.delay + (self.random.uniform(0, self.jitter) if self.jitter else 0)
        return max(at, self.on_the_way[-1][0]) if self.on_the_way else at

    def run_until(self, condition, timeout):
        """Runs the link until condition() holds; its time, or None at the timeout."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            now = self.step()
            if condition():
                return now
            if self.closed and not self.buffer and not self.on_the_way:
                return None
        return None

    def run_for(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.step()

    def idle_since(self):
        return self.delivered[-1][0] if self.delivered else 0.0

    def settle(self, quiet, timeout):
        """Runs until nothing crossed the link for `quiet` seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            now = self.step()
            if (self.delivered and now - self.idle_since() >= quiet and not self.buffer
                    and not self.on_the_way):
                return True
        return False

    def bytes_between(self, start, end):
        return sum(n for t, n in self.delivered if start <= t <= end)

    def frames_between(self, start, end):
        return sum(1 for t, kind in self.model.requests if kind == "attributes" and start <= t <= end)

    def end(self, timeout=10):
        """Asks the program to end, reading what it sends meanwhile; its exit status."""
        try:
            self.process.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.run_until(lambda: self.process.poll() is not None, timeout)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
