# SPDX-License-Identifier: GPL-2.0-or-later
"""Benchmarks that need a real terminal: the cost of waiting for a key, fade durations,
peak memory.

Each figure is printed next to a reference measured in the same run. The program runs in
a private tmux server at 80x25 with no configuration of the user's.

  python3 bench/tmux_bench.py [BUILD-DIR] [idle] [fades] [memory]
"""
import os
import shlex
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APPGEN = os.path.join(BUILD, "appgen")
SOCKET = f"appgen-bench-{os.getpid()}"
TICKS = os.sysconf("SC_CLK_TCK")


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], check=check,
                          capture_output=True, text=True).stdout


def start(command, cwd):
    tmux("kill-server", check=False)
    tmux("start-server", ";", "set-option", "-g", "status", "off", ";",
         "set-option", "-g", "remain-on-exit", "on", ";",
         "new-session", "-d", "-x", "80", "-y", "25", "-c", cwd, command)


def screen():
    return tmux("capture-pane", "-p", "-N")


def wait_for(predicate, what, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.02)
    raise SystemExit(f"tmux_bench: timed out waiting for {what}\n{screen()}")


def settle(quiet=0.5, timeout=30.0):
    """Waits until the screen, colours included, has not changed for a while: the start-up
    waits and fades are over and the program sits waiting for a key."""
    end = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < end:
        now = tmux("capture-pane", "-p", "-e", "-N")
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
        time.sleep(0.02)
    raise SystemExit("tmux_bench: the screen never settled")


def pane_pid():
    return int(tmux("display", "-p", "#{pane_pid}").strip())


def cursor():
    x, y = tmux("display", "-p", "#{cursor_x},#{cursor_y}").strip().split(",")
    return int(x) + 1, int(y) + 1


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


def appgen_command(extra_env=""):
    return f"exec env SDL_AUDIODRIVER=dummy {extra_env} {shlex.quote(APPGEN)}"


def idle(cwd):
    rows = []
    for label, env in (("no sound (-s5)", "MIDAS=-s5"), ("with music", "")):
        start(appgen_command(env), cwd)
        wait_for(lambda: "aPPLICATION" in screen(), "the title")
        wait_for(lambda: tmux("display", "-p", "#{mouse_sgr_flag}").strip() == "1", "the menu")
        settle()
        pid = pane_pid()
        rows.append((f"appgen {label}, on the menu", sample(pid)))
        tmux("send-keys", "Enter")
        wait_for(lambda: "hANDLE" in screen() and cursor() == (11, 3), "the form")
        settle()
        rows.append((f"appgen {label}, in an editor", sample(pid)))
        tmux("kill-server", check=False)
    reference = shlex.quote(os.path.join(BUILD, "idle_reference"))
    for label, timeout in (("blocked in poll(), no timeout", -1), ("poll() every 20 ms", 20)):
        start(f"exec {reference} {timeout}", cwd)
        time.sleep(0.5)
        rows.append((f"reference: {label}", sample(pane_pid())))
        tmux("kill-server", check=False)
    print(f"{'waiting for a key (10 s each)':44} {'CPU':>8} {'wake-ups/s':>11}")
    for label, (cpu, wakes) in rows:
        print(f"  {label:42} {cpu:8.2%} {wakes:11.1f}")


def fades(cwd):
    print("fade durations (real / nominal 64 or 65 x step delay)")
    for label, env in (("24-bit repaint (tmux)", ""),
                       ("OSC 4 palette (xterm-like)", "env -u TMUX TERM=xterm-256color")):
        result = os.path.join(cwd, "fade.txt")
        start(f"exec {env} {shlex.quote(os.path.join(BUILD, 'fade_bench'))} {result} 5 8 10", cwd)
        wait_for(lambda: os.path.exists(result) and os.path.getsize(result) > 0
                 and tmux("display", "-p", "#{pane_dead}").strip() == "1", "the fades", 60)
        print(f"  {label}:")
        with open(result) as f:
            for line in f:
                print("    " + line.rstrip())
        os.remove(result)
        tmux("kill-server", check=False)


def whole_run_keys():
    """Fills an artist application and saves it, waiting for the focus after each field."""
    tmux("send-keys", "Enter")
    wait_for(lambda: "hANDLE" in screen() and cursor() == (11, 3), "the form")
    answers = ["Bench", "BN", "Bench Mark", "5551234", "5554321", "Oslo", "Norway", "20",
               "02", "pc", "modem", "bench@example.invalid", "none", "N"]
    for answer in answers:
        # The short fields drop keys typed ahead of them: type like a person, not a burst.
        time.sleep(0.1)
        before = cursor()
        tmux("send-keys", "-l", answer)
        tmux("send-keys", "Tab")
        wait_for(lambda: cursor() != before, "the next field")
        time.sleep(0.05)
    for answer in ["long", "ansi", "a day", "big", "N"]:
        time.sleep(0.1)
        before = cursor()
        tmux("send-keys", "-l", answer)
        tmux("send-keys", "Tab")
        wait_for(lambda: cursor() != before or answer == "N", "the next field")
        time.sleep(0.05)
    tmux("send-keys", "NPage")
    wait_for(lambda: "nOW tELL uS" in screen(), "the free-text page")
    tmux("send-keys", "-l", "benchmarking, line one")
    tmux("send-keys", "M-s")


def peak_kib(command, cwd, **kwargs):
    """Peak resident memory of a command in KiB, as GNU time reports it."""
    result = os.path.join(cwd, "peak.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", result] + command, cwd=cwd, check=False,
                   **kwargs)
    with open(result) as f:
        return int(f.read().split()[-1])


def peak_memory(cwd):
    result = os.path.join(cwd, "rss.txt")
    status = os.path.join(cwd, "status.txt")
    start(f"env SDL_AUDIODRIVER=dummy /usr/bin/time -f %M -o {shlex.quote(result)} "
          f"{shlex.quote(APPGEN)}; echo $? > {shlex.quote(status)}", cwd)
    wait_for(lambda: "aPPLICATION" in screen(), "the title")
    whole_run_keys()
    wait_for(lambda: os.path.exists(status) and os.path.getsize(status) > 0, "the end of the run", 60)
    with open(result) as f:
        ours = int(f.read().split()[-1])
    with open(status) as f:
        code = f.read().strip()
    tmux("kill-server", check=False)
    saved = os.path.exists(os.path.join(cwd, "BN-ARTI.APP"))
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
        try:
            if "idle" in sections:
                idle(cwd)
            if "fades" in sections:
                fades(cwd)
            if "memory" in sections:
                peak_memory(cwd)
        finally:
            tmux("kill-server", check=False)


if __name__ == "__main__":
    main()
