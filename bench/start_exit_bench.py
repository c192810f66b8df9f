# SPDX-License-Identifier: GPL-2.0-or-later
"""Start and exit in a terminal, beyond the program's own fixed waits.

The program runs on a pty read at full speed by the small terminal model of
tests/e2e/slow_link.py (it answers like an xterm). For each sound set-up it measures:

- exec to the first frame: from starting the process to the end of the first screen, the
  black one the run starts with (the title's fade-in is due only from 3.76 s: 0.5 s after
  the sound starts, a 0.64 s fade to black, 0.6 s and 2 s of waits, then its first 20 ms
  step)
  (every frame ends with a request for the device attributes; the first such request
  belongs to the terminal probe, so the frame's is the second);
- Esc on the menu to the terminal given back (the restore begins with CAN) and to the
  process's end, minus the fixed waits: the two fades of 64 + 65 steps of 8 ms and the
  30 ms after which a lone Escape byte is known to be the Escape key.

Next to them, in the same run: `true` started the same way (exec to its end), and
bench/audio_reference, a minimal SDL program that opens the audio output, lets it run,
closes it and quits, with the same audio driver (its own figures: how long opening takes
and how long closing and quitting take).

  python3 bench/start_exit_bench.py [BUILD-DIR] [RUNS]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import slow_link  # noqa: E402
from bench_summary import record  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
APPGEN = os.path.join(BUILD, "appgen")
REFERENCE = os.path.join(BUILD, "audio_reference")
FADES_MS = (64 + 65) * 8
LONE_ESCAPE_MS = 30
# When the title's first fade-in step is due: the waits and the fade to black before it.
TITLE_DUE_MS = 500 + 64 * 10 + 600 + 2000 + 20
WAITS_MS = FADES_MS + LONE_ESCAPE_MS
REFERENCE_PLAY_MS = 100  # what bench/audio_reference plays between opening and closing
GOAL_START_MS = 30
GOAL_EXIT_MS = 20

# (label, environment): the audio driver SDL would pick here unless told otherwise, and
# SDL's dummy output, a device that takes blocks in real time like a sound card.
SETUPS = [
    ("no sound (-s5)", {"MIDAS": "-s5"}),
    ("sound, the host's output", {}),
    ("sound, a device (SDL dummy)", {"SDL_AUDIODRIVER": "dummy"}),
]


def environment(extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TMUX", "TERM_PROGRAM", "VTE_VERSION", "XTERM_VERSION",
                        "KITTY_WINDOW_ID", "MIDAS", "BLASTER", "SDL_AUDIODRIVER")}
    env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm-256color"})
    env.update(extra)
    return env


def until_exit(link, timeout):
    """Runs the link until the process has ended; the time it was seen ended."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        now = link.step(0.0005)
        if link.process.poll() is not None:
            return now
    raise SystemExit("start_exit_bench: the program did not end")


def one_run(extra, cwd):
    started = time.monotonic()
    link = slow_link.SlowLink([APPGEN], environment(extra), None, 2, cwd=cwd)
    m = link.model
    try:
        if link.run_until(lambda: sum(k == "attributes" for _, k in m.requests) >= 2, 20) is None:
            raise SystemExit("start_exit_bench: no first frame")
        first = [t for t, k in m.requests if k == "attributes"][1] - started
        if link.run_until(lambda: "aRTIST" in m.text(19) and m.shows_standard_colours(),
                          20) is None or not link.settle(0.5, 20):
            raise SystemExit("start_exit_bench: the menu never came up")
        received = len(m.requests)
        restored = []
        feed = m.feed

        def watch(data, now):
            if b"\x18" in data and not restored:
                restored.append(now)
            feed(data, now)

        m.feed = watch
        escape = time.monotonic()
        link.type(b"\x1b")
        ended = until_exit(link, 20)
        link.run_for(0.05)
        if not restored or len(m.requests) < received:
            raise SystemExit("start_exit_bench: the terminal was not given back")
        return first * 1000, (restored[0] - escape) * 1000 - WAITS_MS, \
            (ended - escape) * 1000 - WAITS_MS
    finally:
        link.close()


def exec_to_end(argv, extra, cwd):
    """Exec to the process's end, and what it wrote."""
    started = time.monotonic()
    link = slow_link.SlowLink(argv, environment(extra), None, 2, cwd=cwd)
    output = bytearray()
    feed = link.model.feed

    def keep(data, now):
        output.extend(data)
        feed(data, now)

    link.model.feed = keep
    try:
        ended = until_exit(link, 20)
        link.run_for(0.05)
        return (ended - started) * 1000, output.decode(errors="replace")
    finally:
        link.close()


def reference_run(extra, cwd):
    """audio_reference on the pty: exec to its end, and the open and close it reports."""
    total, output = exec_to_end([REFERENCE], extra, cwd)
    words = output.split()
    figures = dict(w.split("=") for w in words if "=" in w)
    return total, float(figures.get("open", "nan")), float(figures.get("close", "nan"))


def median(values):
    return statistics.median(values)


def spread(values):
    return f"{median(values):7.1f} ({min(values):.0f}-{max(values):.0f})"


def main():
    print(f"start and exit in a terminal, ms, median of {RUNS} (lowest-highest)")
    with tempfile.TemporaryDirectory(prefix="start-exit-bench-") as cwd:
        true_ms = [exec_to_end(["true"], {}, cwd)[0] for _ in range(RUNS)]
        print(f"  {'reference: exec of true to its end':44} {spread(true_ms)}")
        record("start.true", median(true_ms))
        print(f"  {'':44} {'first frame, black':>20} {'Esc: terminal back':>20} "
              f"{'Esc: process end':>20}")
        met = True
        for label, extra in SETUPS:
            runs = [one_run(extra, cwd) for _ in range(RUNS)]
            first, back, end = zip(*runs)
            print(f"  appgen, {label:36} {spread(first):>20} {spread(back):>20} "
                  f"{spread(end):>20}")
            met = met and median(first) <= GOAL_START_MS and median(end) <= GOAL_EXIT_MS
            record(f"start.first.{label}", median(first))
            record(f"start.exit.{label}", median(end))
            if os.path.exists(REFERENCE) and "MIDAS" not in extra:
                refs = [reference_run(extra, cwd) for _ in range(RUNS)]
                total, opened, closed = zip(*refs)
                print(f"    reference, SDL alone (opens, plays {REFERENCE_PLAY_MS} ms, closes): "
                      f"exec to end {median(total):.1f}, opening {median(opened):.1f}, "
                      f"closing and quitting {median(closed):.1f}")
        print(f"  the first frame is the black screen the run starts with; the title's fade-in "
              f"is due from {TITLE_DUE_MS / 1000:.2f} s")
        print(f"  Esc figures are beyond the fixed waits ({FADES_MS} ms of fades, "
              f"{LONE_ESCAPE_MS} ms for a lone Escape)")
        print(f"  goals: first frame <= {GOAL_START_MS} ms, Esc to the process end <= "
              f"+{GOAL_EXIT_MS} ms, with and without sound: {'met' if met else 'not met'}")


if __name__ == "__main__":
    main()
