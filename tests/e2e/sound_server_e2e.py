#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The program's music through a real sound server, as a desktop plays it.

Each test starts a private server (tests/e2e/sound_server.py), runs the real program in a
private tmux pane with MIDAS unset and no SDL_AUDIODRIVER, records the server's null sink
and holds the recording against the music rendered offline (music_render): when it starts,
that it keeps the tempo with no gap or repeat longer than one audio block, and that it stops
at the end.

  sound_server_e2e.py APPGEN MUSIC_RENDER [GROUP] [unittest options]

Skipped (exit 77) where the machine cannot run a group at all: no tmux, no numpy, or the
server's programs missing.
"""

import os
import signal
import subprocess
import sys
import time
import unittest

import sound_server
import tmux_driver
from sound_server import PrivateSoundServer, SinkRecorder
from tmux_driver import Session

try:
    import numpy
except ImportError:
    numpy = None

BINARY = None
RENDER = None
MENU = "application"
# Looks like a plain xterm to the program; tmux itself takes the palette changes.
PALETTE_TERMINAL = {"TMUX": None, "TERM": "xterm-256color"}
RATE = sound_server.RATE
# What the program asks the output for: 2048-frame blocks at 44.1 kHz.
BLOCK_FRAMES = 2048
# The start-up order: sound started, a pause, the blackout fade, the title, a pause, then the
# music (1.7 s after the start, give or take the process's own start).
MUSIC_START_S = 1.7
MUSIC_START_TOLERANCE_S = 0.45
# Esc on the menu: the lone Escape is known after 30 ms, then two fades of 64 and 65 steps
# of 8 ms; the process ends within 20 ms of that.
ESCAPE_TO_EXIT_S = (30 + 129 * 8) / 1000
EXIT_SLACK_S = 0.020
# A recording's window of this many frames is looked up in the offline render.
WINDOW_FRAMES = 8192
SEARCH_FRAMES = 2 * BLOCK_FRAMES
# Two resamplings (44.1 kHz to the server's 48 kHz and back) leave the shapes alike, not equal.
LEAST_LIKENESS = 0.6
AS_WELL = 0.005
QUIET = 64  # a window below this RMS has too little music to be placed
SILENT_PEAK = 4  # after the end: nothing but rounding
TEMPO_TOLERANCE = 0.002
END_SILENCE_AFTER_S = 0.3
RENDER_SECONDS = 60
PLAY_S = 6.0
LOAD_PLAY_S = 8.0
TITLE_WITHIN_S = 3.0
SIGNAL_END_WITHIN_S = 1.0
SESSION_MANAGER_WAIT_S = 0.5


def reference_music():
    raw = subprocess.run([RENDER, str(RENDER_SECONDS)], stdout=subprocess.PIPE,
                         check=True).stdout
    return mono(raw)


def mono(raw):
    frames = numpy.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(numpy.float64)
    return frames.mean(axis=1)


def likeness(segment, window):
    """Normalised cross-correlation of window at every place in segment."""
    size = 1
    while size < len(segment) + len(window):
        size *= 2
    product = numpy.fft.rfft(segment, size) * numpy.conj(numpy.fft.rfft(window, size))
    correlation = numpy.fft.irfft(product, size)[: len(segment) - len(window) + 1]
    energy = numpy.concatenate(([0.0], numpy.cumsum(segment * segment)))
    sliding = energy[len(window):] - energy[: len(segment) - len(window) + 1]
    return correlation / (numpy.linalg.norm(window) * numpy.sqrt(numpy.maximum(sliding, 1e-9)))


def place(reference, window, around, spread):
    """Where window best fits in the reference near `around`, and how well. A held note
    fits as well one period later: of the places that fit about as well as the best, the
    nearest to `around` is the one."""
    low = max(0, around - spread)
    high = min(len(reference), around + spread + len(window))
    scores = likeness(reference[low:high], window)
    fitting = numpy.nonzero(scores >= numpy.max(scores) - AS_WELL)[0]
    best = int(fitting[numpy.argmin(numpy.abs(fitting + low - around))])
    return low + best, float(scores[best])


def onset(samples, first=0):
    """The first frame from `first` on that is not silence; None when there is none."""
    loud = numpy.nonzero(numpy.abs(samples[first:]) > SILENT_PEAK)[0]
    return first + int(loud[0]) if len(loud) else None


def follow(recording, reference, start, last):
    """Each loud window of recording[start:last] placed in the reference, the music's first
    frame at start: (recorded frame, reference frame, likeness). The music repeats bar for
    bar, so each window is looked for only near where the one before it says: a step larger
    than the search shows as a window unlike the music."""
    placed = []
    drift = 0
    for at in range(start, last - WINDOW_FRAMES, WINDOW_FRAMES):
        window = recording[at: at + WINDOW_FRAMES]
        if numpy.sqrt(numpy.mean(window * window)) < QUIET:
            continue
        where, score = place(reference, window, at - start + drift, SEARCH_FRAMES)
        drift = where - (at - start)
        placed.append((at, where, score))
    return placed


class SoundServerTestCase(unittest.TestCase):
    kind = "pipewire"

    def setUp(self):
        missing = sound_server.missing_programs(self.kind)
        if missing:
            self.skipTest("not installed: " + ", ".join(missing))
        self.server = PrivateSoundServer(self.kind)
        self.addCleanup(self.server.close)

    def start(self, env=None):
        env = dict(self.server.environment, SDL_AUDIODRIVER=None, MIDAS=None, BLASTER=None,
                   **(env or {}))
        # In a sanitizer build the leak check at the end would be timed with the end. Leaks of
        # ours are the unit tests' to find.
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        started = time.monotonic()
        session = Session(BINARY, env=env)
        self.addCleanup(session.close)
        return session, started

    def record(self):
        recorder = SinkRecorder(self.server)
        self.addCleanup(recorder.close)
        return recorder

    def escape_and_time_the_end(self, session):
        pid = int(session.pid())
        time.sleep(tmux_driver.ESCAPE_GAP)  # a lone Escape, not the start of a sequence
        session._tmux("send-keys", "-t", "main", "Escape")
        sent = time.monotonic()
        while os.path.exists("/proc/%d" % pid):
            time.sleep(0.0005)
        return time.monotonic() - sent

    def assertFollowsTheMusic(self, placed, what):
        """Same tempo, and no gap or repeat longer than one block, from window to window."""
        self.assertGreater(len(placed), 20, "too little music to follow " + what)
        worst = min(score for _, _, score in placed)
        self.assertGreater(worst, LEAST_LIKENESS, "%s: a window unlike the music" % what)
        recorded = numpy.array([p[0] for p in placed], dtype=numpy.float64)
        rendered = numpy.array([p[1] for p in placed], dtype=numpy.float64)
        tempo = numpy.polyfit(recorded, rendered, 1)[0]
        self.assertAlmostEqual(tempo, 1.0, delta=TEMPO_TOLERANCE, msg=what)
        drift = numpy.diff(rendered - recorded)
        jump = float(numpy.max(numpy.abs(drift)))
        self.assertLess(jump, BLOCK_FRAMES, "%s: a gap or repeat of %d frames" % (what, jump))
        return tempo, jump, worst

    def play_and_end(self, play_seconds, under_load=False):
        recorder = self.record()
        reference = reference_music()
        ours = self.server.playback_streams()  # the recorder's silence
        session, started = self.start()
        session.wait_text(MENU)
        wait_for_stream = time.monotonic() + 5
        while self.server.playback_streams() == ours and time.monotonic() < wait_for_stream:
            time.sleep(0.05)
        latency = self.server.pactl("list", "sink-inputs").stdout
        load = []
        if under_load:
            busy = [sys.executable, "-c", "while True: pass"]
            load = [subprocess.Popen(busy) for _ in range(os.cpu_count() or 1)]
        try:
            time.sleep(play_seconds)
        finally:
            for process in load:
                process.kill()
                process.wait()
        escaped = time.monotonic()
        took = self.escape_and_time_the_end(session)
        ended = time.monotonic()
        self.assertEqual(session.wait_exit(), 0)
        time.sleep(END_SILENCE_AFTER_S + 0.5)
        recording = mono(recorder.samples())

        first = recorder.frame_at(started)
        music = onset(recording, first)
        self.assertIsNotNone(music, "no music reached the sink")
        self.assertEqual(onset(reference), 0, "the render does not start with the music")
        placed = follow(recording, reference, music, recorder.frame_at(escaped))
        tempo, jump, worst = self.assertFollowsTheMusic(placed, self.kind)
        music_start = (music - first) / RATE
        after = recording[recorder.frame_at(ended + END_SILENCE_AFTER_S):]
        loud = numpy.nonzero(numpy.abs(recording) > SILENT_PEAK)[0]
        last_sound = recorder.wall_time_of(int(loud[-1])) - ended
        print("\n%s: music from %.3f s after the start; tempo %.5f; largest step %d frames;"
              " least likeness %.2f; Esc to exit %.3f s (nominal %.3f s); the last sound %+.3f s"
              " from the exit; peak after the end %d"
              % (self.kind + (" under load" if under_load else ""), music_start, tempo, jump,
                 worst, took, ESCAPE_TO_EXIT_S, last_sound,
                           int(numpy.max(numpy.abs(after))) if len(after) else -1))
        print("  " + " ".join(line.strip() for line in latency.splitlines()
                              if "Latency" in line))
        self.assertAlmostEqual(music_start, MUSIC_START_S, delta=MUSIC_START_TOLERANCE_S)
        self.assertAlmostEqual(took, ESCAPE_TO_EXIT_S, delta=EXIT_SLACK_S)
        self.assertGreater(len(after), RATE // 4, "the recording stopped with the program")
        self.assertLessEqual(numpy.max(numpy.abs(after)), SILENT_PEAK, "sound after the end")
        self.assertEqual(self.server.playback_streams(), ours, "a stream outlived the program")


class PipeWire(SoundServerTestCase):
    def test_the_music_plays_in_time_and_stops_at_the_end(self):
        self.play_and_end(PLAY_S)


class PipeWireUnderLoad(SoundServerTestCase):
    def test_every_core_busy_the_music_plays_on_without_a_gap(self):
        self.play_and_end(LOAD_PLAY_S, under_load=True)


class PulseAudio(SoundServerTestCase):
    kind = "pulseaudio"

    def test_the_music_plays_in_time_and_stops_at_the_end(self):
        self.play_and_end(PLAY_S)


class PipeWireWithoutSessionManager(SoundServerTestCase):
    """The server answers but nothing links a stream: the open never completes."""

    kind = "pipewire-without-session-manager"

    def test_the_title_comes_and_an_end_signal_ends_the_run(self):
        # On the palette path the title's text is there as soon as the screen is, unlit.
        session, started = self.start(env=PALETTE_TERMINAL)
        session.wait_text(MENU, timeout=TITLE_WITHIN_S + 2)
        title = time.monotonic() - started
        pid = int(session.pid())
        session.signal(signal.SIGTERM)
        sent = time.monotonic()
        while os.path.exists("/proc/%d" % pid):
            time.sleep(0.001)
        took = time.monotonic() - sent
        print("\nno session manager: title after %.3f s; SIGTERM to the end %.3f s"
              % (title, took))
        self.assertLess(title, TITLE_WITHIN_S)
        self.assertLess(took, SIGNAL_END_WITHIN_S)
        self.assertEqual(session.wait_exit(), -signal.SIGTERM)
        before, after = session.stty_before_after()
        self.assertEqual(before, after, "terminal modes differ afterwards")
        self.assertEqual(session.temporary_files_left(), [])

    def test_an_end_signal_during_the_wait_for_the_server_ends_the_run(self):
        session, started = self.start()
        pid = int(session.pid())
        time.sleep(max(0.0, started + SESSION_MANAGER_WAIT_S - time.monotonic()))
        session.signal(signal.SIGTERM)
        sent = time.monotonic()
        while os.path.exists("/proc/%d" % pid):
            time.sleep(0.001)
        took = time.monotonic() - sent
        print("\nno session manager, SIGTERM while the output is opened: the end after %.3f s"
              % took)
        self.assertLess(took, SIGNAL_END_WITHIN_S)
        self.assertEqual(session.wait_exit(), -signal.SIGTERM)
        before, after = session.stty_before_after()
        self.assertEqual(before, after, "terminal modes differ afterwards")


def main():
    global BINARY, RENDER
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    if not tmux_driver.tmux_available():
        print("tmux is not installed: skipping the sound server tests")
        return 77
    if numpy is None:
        print("numpy is not installed: skipping the sound server tests")
        return 77
    BINARY, RENDER = sys.argv[1], sys.argv[2]
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    result = program.result
    if result.testsRun and len(result.skipped) == result.testsRun:
        return 77
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
