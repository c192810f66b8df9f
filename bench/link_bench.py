# SPDX-License-Identifier: GPL-2.0-or-later
"""The program behind a slow link: a page change (menu to the artist form, two fades of
nominally 64 + 65 steps of 8 ms) and keys typed into the form as soon as it is up.

The program runs on a pty whose other end is read through a token bucket into a 4 KB link
buffer and on into a small terminal model that answers like a terminal (see
tests/e2e/slow_link.py). For each link speed and colour path it prints the bytes of the
page change, its duration against the nominal one, the frames the terminal was sent, and
how long each typed key took to come back as its echo.

  python3 bench/link_bench.py [BUILD-DIR-OR-BINARY] [rate names...]
"""

import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import slow_link  # noqa: E402
from bench_summary import record  # noqa: E402

RATES = [("unlimited", None), ("1 Mbit/s", 125_000), ("256 kbit/s", 32_000),
         ("56 kbit/s", 7_000)]
PATHS = [
    # Inside tmux: 24-bit colours repainted for every fade step; tmux has no 2026 mode.
    ("24-bit", {"TERM": "tmux-256color", "TMUX": "/tmp/link-bench,1,0"}, 0),
    # An xterm-like terminal: the fades are OSC 4 palette changes; it takes mode 2026.
    ("OSC 4", {"TERM": "xterm-256color"}, 2),
]
NOMINAL = (64 + 65) * 0.008
KEYS = "~|}^`!#%"  # none of them on the empty form
KEY_GAP = 0.25
HANDLE = (11, 3)  # where the handle field starts


def binary_of(argument):
    path = os.path.abspath(argument)
    return os.path.join(path, "appgen") if os.path.isdir(path) else path


def run(binary, rate, env_extra, synchronized_mode, timeout):
    env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TERM_PROGRAM", "VTE_VERSION",
                                                            "XTERM_VERSION", "KITTY_WINDOW_ID")}
    env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "MIDAS": "-s5",
                "SDL_AUDIODRIVER": "dummy"})
    env.update(env_extra)
    with tempfile.TemporaryDirectory(prefix="link-bench-") as cwd:
        link = slow_link.SlowLink([binary], env, rate, synchronized_mode, cwd=cwd)
        try:
            return measure(link, timeout)
        finally:
            link.end()
            link.close()


def measure(link, timeout):
    m = link.model
    menu = link.run_until(lambda: "aRTIST" in m.text(19) and m.shows_standard_colours(), timeout)
    if menu is None or not link.settle(0.5, timeout):
        raise SystemExit("link_bench: the menu never came up")
    start = time.monotonic()
    link.type(b"\r")
    key_times = [start + NOMINAL + 0.1 + k * KEY_GAP for k in range(len(KEYS))]
    typed = 0
    echoes = {}
    shown = end = None
    last_check = start
    deadline = start + timeout
    while time.monotonic() < deadline:
        now = link.step()
        if typed < len(KEYS) and now >= key_times[typed]:
            link.type(KEYS[typed].encode())
            key_times[typed] = time.monotonic()
            typed += 1
        if now - last_check < 0.005:
            continue
        previous_check, last_check = last_check, now
        field = m.text(HANDLE[1])[HANDLE[0] - 1:HANDLE[0] + 19]
        for k in range(typed):
            if k not in echoes and KEYS[k] in field:
                echoes[k] = now - key_times[k]
        # The form in its colours, and the whole frame in: cells not yet redrawn may
        # still be black, which is one of the standard colours too. It may have come in
        # any time since the last look.
        if shown is None and "hANDLE" in m.text(3) and m.shows_standard_colours():
            shown = previous_check
        if end is None and shown is not None:
            end = next((t for t, kind in m.requests if kind == "attributes" and t >= shown), None)
        if end is not None and typed == len(KEYS) and (
                len(echoes) == len(KEYS) or now - max(link.idle_since(), key_times[-1]) > 3):
            break
    if end is None:
        raise SystemExit("link_bench: the form never came up in its colours")
    return {
        "bytes": link.bytes_between(start, end),
        "duration": end - start,
        "frames": link.frames_between(start, end),
        "echo": max(echoes.values()) if echoes else None,
        "dropped": len(KEYS) - len(echoes),
    }


# The longest a page change may take, as a multiple of the nominal time, and the longest
# a key's echo may wait, for each link speed; the slowest links are allowed more.
GOALS = {"56 kbit/s": (1.2, 0.5)}
GOAL = (1.05, 0.2)


def main():
    args = sys.argv[1:]
    binary = binary_of(args[0] if args else "build")
    wanted = set(args[1:])
    print(f"{'menu -> form behind a link':24} {'path':7} {'bytes':>8} {'duration':>9} "
          f"{'x nominal':>9} {'frames':>6} {'worst echo':>10}")
    missed = []
    for rate_name, rate in RATES:
        if wanted and rate_name not in wanted:
            continue
        within, echo_within = GOALS.get(rate_name, GOAL)
        for path_name, env, synchronized in PATHS:
            timeout = 400 if rate is not None and rate < 10_000 else 120
            r = run(binary, rate, env, synchronized, timeout)
            echo = "-" if r["echo"] is None else f"{r['echo']:.2f} s"
            if r["dropped"]:
                echo += f" ({r['dropped']} dropped)"
            print(f"  {rate_name:22} {path_name:7} {r['bytes']:8d} {r['duration']:8.2f}s "
                  f"{r['duration'] / NOMINAL:9.2f} {r['frames']:6d} {echo:>10}", flush=True)
            record(f"link.{rate_name}.{path_name}", r["duration"] / NOMINAL)
            if (r["duration"] / NOMINAL > within or r["dropped"]
                    or (r["echo"] or 0) > echo_within):
                missed.append(f"{rate_name} {path_name}")
    verdict = "met" if not missed else "not met: " + ", ".join(missed)
    print(f"  nominal {NOMINAL:.3f} s; goals: within {GOAL[0]}x and echo within {GOAL[1]} s, "
          f"at 56 kbit/s within {GOALS['56 kbit/s'][0]}x and {GOALS['56 kbit/s'][1]} s: "
          f"{verdict}")


if __name__ == "__main__":
    main()
