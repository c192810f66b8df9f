# SPDX-License-Identifier: GPL-2.0-or-later
"""Benchmarks that need a real terminal: the cost of waiting for a key, fade durations,
peak memory.

Each figure is printed next to a reference measured in the same run. The program runs in
a private tmux server at 80x25 with no configuration of the user's.

  python3 bench/tmux_bench.py [BUILD-DIR] [idle] [fades] [memory]
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tmux_driver import Session  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APPGEN = os.path.join(BUILD, "appgen")
TICKS = os.sysconf("SC_CLK_TCK")
# The program's screens take a while to come up and fade; a benchmark waits longer than a test.
TIMEOUT = 30.0


def on_the_menu(session):
    """Waits for the title's menu, the pointer on and the start-up fades over."""
    session.wait_text("aPPLICATION", TIMEOUT, ignore_case=False)
    session.wait_for(lambda: session.state()["mouse_sgr_flag"] == "1", "the menu")
    session.settle(quiet=0.5, timeout=TIMEOUT)


def on_the_form(session):
    session.wait_for(lambda: "hANDLE" in session.text() and session.cursor()[:2] == (11, 3),
                     "the form")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wakeups(pid):
    """Context switches of every thread so far: each is a time the thread went to sleep or
    was put aside, so their count is the number of wake-ups."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def sample(pid, seconds=10.0):
    """CPU (share of a core) and wake-ups a second over the next `seconds`."""
    c0, w0, t0 = cpu_seconds(pid), wakeups(pid), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    return (cpu_seconds(pid) - c0) / elapsed, (wakeups(pid) - w0) / elapsed


def idle():
    rows = []
    for label, env in (("no sound (-s5)", {"MIDAS": "-s5"}), ("with music", {})):
        with Session(APPGEN, env=env) as session:
            on_the_menu(session)
            pid = session.pid()
            rows.append((f"appgen {label}, on the menu", sample(pid)))
            session.keys("Enter")
            on_the_form(session)
            session.settle(quiet=0.5, timeout=TIMEOUT)
            rows.append((f"appgen {label}, in an editor", sample(pid)))
    reference = os.path.join(BUILD, "idle_reference")
    for label, timeout in (("blocked in poll(), no timeout", -1), ("poll() every 20 ms", 20)):
        with Session(reference, [str(timeout)]) as session:
            time.sleep(0.5)
            rows.append((f"reference: {label}", sample(session.pid())))
    print(f"{'waiting for a key (10 s each)':44} {'CPU':>8} {'wake-ups/s':>11}")
    for label, (cpu, wakes) in rows:
        print(f"  {label:42} {cpu:8.2%} {wakes:11.1f}")


def fades(cwd):
    print("fade durations (real / nominal 64 or 65 x step delay)")
    for label, env in (("24-bit repaint (tmux)", {}),
                       ("OSC 4 palette (xterm-like)", {"TMUX": None, "TERM": "xterm-256color"})):
        result = os.path.join(cwd, "fade.txt")
        with Session(os.path.join(BUILD, "fade_bench"), [result, "5", "8", "10"], env=env) as session:
            session.wait_exit(60)
        print(f"  {label}:")
        with open(result) as f:
            for line in f:
                print("    " + line.rstrip())
        os.remove(result)


def whole_run_keys(session):
    """Fills an artist application and saves it, waiting for the focus after each field."""
    session.keys("Enter")
    on_the_form(session)
    answers = ["Bench", "BN", "Bench Mark", "5551234", "5554321", "Oslo", "Norway", "20",
               "02", "pc", "modem", "bench@example.invalid", "none", "N"]
    for answer in answers:
        # The short fields drop keys typed ahead of them: type like a person, not a burst.
        time.sleep(0.1)
        before = session.cursor()
        session.type(answer)
        session.keys("Tab")
        session.wait_for(lambda: session.cursor() != before, "the next field")
        time.sleep(0.05)
    for answer in ["long", "ansi", "a day", "big", "N"]:
        time.sleep(0.1)
        before = session.cursor()
        session.type(answer)
        session.keys("Tab")
        session.wait_for(lambda: session.cursor() != before or answer == "N", "the next field")
        time.sleep(0.05)
    session.keys("NPage")
    session.wait_text("nOW tELL uS", TIMEOUT, ignore_case=False)
    session.type("benchmarking, line one")
    session.keys("M-s")


def peak_kib(command, cwd, **kwargs):
    """Peak resident memory of a command in KiB, as GNU time reports it."""
    result = os.path.join(cwd, "peak.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", result] + command, cwd=cwd, check=False,
                   **kwargs)
    with open(result) as f:
        return int(f.read().split()[-1])


def peak_memory(cwd):
    result = os.path.join(cwd, "rss.txt")
    with Session("/usr/bin/time", ["-f", "%M", "-o", result, APPGEN]) as session:
        session.wait_text("aPPLICATION", TIMEOUT, ignore_case=False)
        whole_run_keys(session)
        code = session.wait_exit(60)
        saved = "BN-ARTI.APP" in session.files_left()
    with open(result) as f:
        ours = int(f.read().split()[-1])
    module = os.path.join(ROOT, "assets", "music")
    module = os.path.join(module, sorted(os.listdir(module))[0])
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    minimal = peak_kib([os.path.join(BUILD, "openmpt_render"), module, "30"], cwd, **quiet)
    player = peak_kib(["openmpt123", "--quiet", "--batch", "--stdout", "--end-time", "30", module],
                      cwd, **quiet)
    print(f"{'peak memory (KiB, /usr/bin/time %M)':44} {'KiB':>8} {'appgen/this':>12}")
    label = f"appgen, a whole run (exit {code}, {'file saved' if saved else 'NOT saved'})"
    print(f"  {label:42} {ours:8d}")
    print(f"  {'minimal libopenmpt renderer, 30 s':42} {minimal:8d} {ours / minimal:12.2f}")
    print(f"  {'openmpt123 playing the module, 30 s':42} {player:8d} {ours / player:12.2f}")


def main():
    sections = set(sys.argv[2:]) or {"idle", "fades", "memory"}
    with tempfile.TemporaryDirectory(prefix="appgen-bench-") as cwd:
        if "idle" in sections:
            idle()
        if "fades" in sections:
            fades(cwd)
        if "memory" in sections:
            peak_memory(cwd)


if __name__ == "__main__":
    main()
