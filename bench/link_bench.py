# SPDX-License-Identifier: GPL-2.0-or-later
"""The program behind a slow link: a page change (menu to the artist form, two fades of
nominally 64 + 65 steps of 8 ms) and keys typed into the form as soon as it is up.

The program runs on a pty whose other end is read through a token bucket into a 4 KB link
buffer and on, after the link's round trip, into a small terminal model that answers like a
terminal (see tests/e2e/slow_link.py). For each link (speed and round trip) and colour path
it prints the bytes of the page change, its duration against its floor (the nominal time
plus the round trip), the frames that reached the terminal, and how long each typed key
took to come back as its echo.

  python3 bench/link_bench.py [BUILD-DIR-OR-BINARY] [--delay MS] [--jitter MS] [rate names...]

With --delay (and --jitter: up to so much more, at random) every rate is run behind that
round trip instead of the usual rows.
"""

import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import slow_link  # noqa: E402
from bench_summary import record  # noqa: E402

RATES = {"unlimited": None, "1 Mbit/s": 125_000, "256 kbit/s": 32_000, "56 kbit/s": 7_000}
# (rate, round trip in ms): a link with no delay at each rate, then links across a continent.
LINKS = [(name, 0) for name in RATES] + [("1 Mbit/s", 100), ("256 kbit/s", 200),
                                          ("56 kbit/s", 200)]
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


def run(binary, rate, env_extra, synchronized_mode, timeout, delay=0.0, jitter=0.0):
    env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TERM_PROGRAM", "VTE_VERSION",
                                                            "XTERM_VERSION", "KITTY_WINDOW_ID")}
    env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "MIDAS": "-s5",
                "SDL_AUDIODRIVER": "dummy"})
    env.update(env_extra)
    with tempfile.TemporaryDirectory(prefix="link-bench-") as cwd:
        link = slow_link.SlowLink([binary], env, rate, synchronized_mode, cwd=cwd, delay=delay,
                                  jitter=jitter)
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
    # Once the form is due: after the fades and the round trip.
    first_key = start + NOMINAL + link.delay + link.jitter + 0.1
    key_times = [first_key + k * KEY_GAP for k in range(len(KEYS))]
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


# The longest a page change may take, as a multiple of its floor, and the longest a key's
# echo may wait beyond the round trip, for each link speed; the slowest links are allowed
# more.
GOALS = {"56 kbit/s": (1.2, 0.5)}
GOAL = (1.05, 0.2)
# The fewest frames a page change should bring the terminal in 24-bit colours, behind a
# round trip.
FEWEST_FRAMES = {("1 Mbit/s", 100): 30, ("256 kbit/s", 200): 10}


def link_name(rate_name, delay_ms, jitter_ms):
    if not delay_ms and not jitter_ms:
        return rate_name
    return f"{rate_name}, {delay_ms:g}" + (f"+{jitter_ms:g}" if jitter_ms else "") + " ms"


def main():
    args = sys.argv[1:]
    options = {}
    for option in ("--delay", "--jitter"):
        if option in args:
            at = args.index(option)
            options[option] = float(args[at + 1])
            del args[at:at + 2]
    binary = binary_of(args[0] if args else "build")
    wanted = set(args[1:])
    jitter_ms = options.get("--jitter", 0.0)
    links = LINKS
    if options:
        links = [(name, options.get("--delay", 0.0)) for name in RATES]
    print(f"{'menu -> form behind a link':30} {'path':7} {'bytes':>8} {'duration':>9} "
          f"{'x floor':>7} {'frames':>6} {'worst echo':>10}")
    missed = []
    for rate_name, delay_ms in links:
        if wanted and rate_name not in wanted:
            continue
        rate = RATES[rate_name]
        within, echo_within = GOALS.get(rate_name, GOAL)
        name = link_name(rate_name, delay_ms, jitter_ms)
        round_trip = (delay_ms + jitter_ms) / 1000
        floor = NOMINAL + round_trip
        for path_name, env, synchronized in PATHS:
            timeout = 400 if rate is not None and rate < 10_000 else 120
            r = run(binary, rate, env, synchronized, timeout, delay_ms / 1000, jitter_ms / 1000)
            echo = "-" if r["echo"] is None else f"{r['echo']:.2f} s"
            if r["dropped"]:
                echo += f" ({r['dropped']} dropped)"
            print(f"  {name:28} {path_name:7} {r['bytes']:8d} {r['duration']:8.2f}s "
                  f"{r['duration'] / floor:7.2f} {r['frames']:6d} {echo:>10}", flush=True)
            record(f"link.{name}.{path_name}", r["duration"] / floor)
            record(f"link.{name}.{path_name}.frames", r["frames"])
            fewest = FEWEST_FRAMES.get((rate_name, delay_ms), 0) if path_name == "24-bit" else 0
            if (r["duration"] / floor > within or r["dropped"] or r["frames"] < fewest
                    or (r["echo"] or 0) > echo_within + round_trip):
                missed.append(f"{name} {path_name}")
    verdict = "met" if not missed else "not met: " + ", ".join(missed)
    fewest = ", ".join(f"{link_name(n, d, 0)} {f}" for (n, d), f in FEWEST_FRAMES.items())
    print(f"  nominal {NOMINAL:.3f} s, the floor that plus the round trip; goals: within "
          f"{GOAL[0]}x and echo within {GOAL[1]} s beyond the round trip, at 56 kbit/s within "
          f"{GOALS['56 kbit/s'][0]}x and {GOALS['56 kbit/s'][1]} s; frames in 24-bit colours "
          f"at least {fewest}: {verdict}")


if __name__ == "__main__":
    main()
