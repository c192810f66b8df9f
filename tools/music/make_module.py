#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the title music as a four-channel ProTracker module ("M.K.") from score.py.

    python3 tools/music/make_module.py [output.mod]

The same score always gives the same bytes: the samples are synthesised here with a fixed
noise generator, and nothing is read from outside this folder.
"""

import math
import os
import struct
import sys

sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402

ROWS = 64
CHANNELS = 4
DRUMS, BASS, ARP, LEAD = range(CHANNELS)

# ProTracker periods, finetune 0, C-1 to B-3.
PERIODS = [
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
]
NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

# A sample played at C-2 runs at 8287 Hz; the drums are synthesised for that rate.
C2_RATE = 7093789.2 / (2 * 428)


class Noise:
    """A 16-bit Galois LFSR, so the drums never depend on a library's random numbers."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        bit = self.state & 1
        self.state >>= 1
        if bit:
            self.state ^= 0xB400
        return (self.state & 0xFF) / 127.5 - 1.0


def to_bytes(values):
    return bytes((max(-127, min(127, round(v * 127))) & 0xFF) for v in values)


def bass_wave():
    # One 64-byte cycle (C-1 = 65 Hz): a saw softened by a touch of square.
    n = 64
    out = []
    for i in range(n):
        saw = 1.0 - 2.0 * i / n
        square = 1.0 if i < n // 2 else -1.0
        out.append(0.55 * saw + 0.3 * square)
    # a gentle low-pass round the cycle takes the buzz off the edges
    for _ in range(2):
        out = [(out[i - 1] + 2 * out[i] + out[(i + 1) % n]) / 4 for i in range(n)]
    return to_bytes(out)


def pulse_wave(duty, level):
    # high and low levels balanced so that the cycle has no DC
    n = 32
    high, low = 2 * (1 - duty) * level, -2 * duty * level
    return to_bytes([high if i < n * duty else low for i in range(n)])


def kick():
    out, phase = [], 0.0
    for i in range(640):
        t = i / C2_RATE
        freq = 48 + 130 * math.exp(-t / 0.025)
        phase += 2 * math.pi * freq / C2_RATE
        out.append(math.tanh(1.6 * math.sin(phase) * math.exp(-t / 0.09)))
    out[:2] = [0.0, 0.0]
    return to_bytes(out)


def snare():
    noise, out = Noise(0xACE1), []
    for i in range(700):
        t = i / C2_RATE
        body = 0.45 * math.sin(2 * math.pi * 185 * t) * math.exp(-t / 0.03)
        hiss = 0.7 * noise.next() * math.exp(-t / 0.045)
        out.append(math.tanh(body + hiss))
    out[:2] = [0.0, 0.0]
    return to_bytes(out)


def hat():
    noise, out, last = Noise(0x1D87), [], 0.0
    rate = 2 * C2_RATE  # played at C-3
    for i in range(240):
        t = i / rate
        value = noise.next()
        out.append(0.8 * (value - last) / 2 * math.exp(-t / 0.005))
        last = value
    out[:2] = [0.0, 0.0]
    return to_bytes(out)


# number: (name, data, volume, looped)
SAMPLES = {
    1: ("bass", bass_wave(), 48, True),
    2: ("lead", pulse_wave(0.5, 0.7), 34, True),
    3: ("arp", pulse_wave(0.25, 0.45), 26, True),
    4: ("kick", kick(), 64, False),
    5: ("snare", snare(), 46, False),
    6: ("hat", hat(), 40, False),
}
DRUM_HITS = {"K": (4, 12, None), "S": (5, 12, None), "H": (6, 24, 0x24), "h": (6, 24, 0x12)}


def note_index(token):
    name, octave = token[0], int(token[2])
    semitone = NOTE_NAMES[name] + (1 if token[1] == "#" else 0)
    index = (octave - 1) * 12 + semitone
    assert 0 <= index < len(PERIODS), token
    return index


class Pattern:
    def __init__(self):
        self.cells = [[[0, 0, 0, 0] for _ in range(CHANNELS)] for _ in range(ROWS)]

    def note(self, row, channel, sample, index):
        cell = self.cells[row][channel]
        cell[0], cell[1] = sample, PERIODS[index]

    def effect(self, row, channel, command, parameter):
        cell = self.cells[row][channel]
        assert cell[2] == 0 and cell[3] == 0, (row, channel)
        cell[2], cell[3] = command, parameter

    def pack(self):
        out = bytearray()
        for row in self.cells:
            for sample, period, command, parameter in row:
                out += bytes([(sample & 0xF0) | (period >> 8), period & 0xFF,
                              ((sample & 0x0F) << 4) | command, parameter])
        return bytes(out)


def bass_root(root):
    pc = NOTE_NAMES[root]
    return pc if pc >= 4 else pc + 12  # E-1 .. D#2


def build(entry, number):
    pattern = Pattern()
    for bar, (root, quality) in enumerate(entry["chords"]):
        first = bar * 16
        low = bass_root(root)
        groove = score.BASS_GROOVES[entry["bass"][bar]].split()
        staccato = entry["bass"][bar] in ("drive", "pump")
        for step, token in enumerate(groove):
            if token == ".":
                continue
            pattern.note(first + step, BASS, 1, low + {"R": 0, "O": 12, "F": 7}[token])
            if staccato and step + 1 < 16 and groove[step + 1] == ".":
                pattern.effect(first + step, BASS, 0xE, 0xC4)

        arpeggio = 0x37 if quality == "m" else 0x47
        style = entry["arp"][bar]
        for step, token in enumerate(score.ARP_STYLES[style].split()):
            if token == "x":
                pattern.note(first + step, ARP, 3, 12 + NOTE_NAMES[root])
            if token in ("x", "a"):
                pattern.effect(first + step, ARP, 0x0, arpeggio)
        if style == "rest" and bar > 0 and entry["arp"][bar - 1] != "rest":
            pattern.effect(first, ARP, 0xE, 0xC0)

        for step, token in enumerate(score.DRUMS[entry["drums"][bar]].split()):
            if token == ".":
                continue
            sample, index, volume = DRUM_HITS[token]
            pattern.note(first + step, DRUMS, sample, index)
            if volume is not None:
                pattern.effect(first + step, DRUMS, 0xC, volume)

        for step, token in enumerate(score.LEADS[entry["lead"]][bar].split()):
            row = first + step
            if token == ".":
                continue
            if token == "^":
                pattern.effect(row, LEAD, 0xE, 0xC0)
                continue
            notePart, _, effectPart = token.partition(":")
            if notePart:
                pattern.note(row, LEAD, 2, note_index(notePart))
            if effectPart:
                pattern.effect(row, LEAD, int(effectPart[0], 16), int(effectPart[1:], 16))

    if number == 0:
        # Each pass through the song starts here: speed, and the channels set a little way
        # in from the hard Amiga sides.
        pattern.effect(0, LEAD, 0xF, score.SPEED)
        pattern.effect(1, LEAD, 0x8, 0x48)
        pattern.effect(0, DRUMS, 0x8, 0x78)
        pattern.effect(0, BASS, 0x8, 0x88)
        pattern.effect(0, ARP, 0x8, 0xB8)
    return pattern.pack()


def module():
    out = bytearray(score.TITLE.encode("ascii").ljust(20, b"\0"))
    data = bytearray()
    for number in range(1, 32):
        if number in SAMPLES:
            name, body, volume, looped = SAMPLES[number]
            assert len(body) % 2 == 0
            words = len(body) // 2
            out += name.encode("ascii").ljust(22, b"\0")
            out += struct.pack(">HBBHH", words, 0, volume, 0, words if looped else 1)
            data += body
        else:
            out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    order = score.ORDER
    out += bytes([len(order), 0x7F])  # 7Fh: what ProTracker writes; the song restarts at 0
    out += bytes(order + [0] * (128 - len(order)))
    out += b"M.K."
    assert len(out) == 1084
    for number in range(len(score.PATTERNS)):
        out += build(score.PATTERNS[number], number)
    return bytes(out + data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "assets", "music", "zun-groove.mod")
    target = sys.argv[1] if len(sys.argv) > 1 else default
    data = module()
    with open(target, "wb") as f:
        f.write(data)
    print(f"{os.path.normpath(target)}: {len(data)} bytes")


if __name__ == "__main__":
    main()
