# SPDX-License-Identifier: GPL-2.0-or-later
"""Benchmarks that need a real terminal: idle CPU, fade durations, peak memory.

Each figure is printed next to a reference measured in the same run. The program runs in
a private tmux server at 80x25 with no configuration of the user's.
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


def sample_cpu(pid, seconds=10.0):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def appgen_command(extra_env=""):
    return f"exec env SDL_AUDIODRIVER=dummy {extra_env} {shlex.quote(APPGEN)}"


def idle_cpu(cwd):
    results = {}
    for label, env in (("appgen", ""), ("busy-poll", "APPGEN_BUSY_POLL=1")):
        start(appgen_command(env), cwd)
        wait_for(lambda: "aPPLICATION" in screen(), "the title")
        wait_for(lambda: tmux("display", "-p", "#{mouse_sgr_flag}").strip() == "1", "the menu")
        settle()
        pid = pane_pid()
        menu = sample_cpu(pid)
        tmux("send-keys", "Enter")
        wait_for(lambda: "hANDLE" in screen() and cursor() == (11, 3), "the form")
        settle()
        editor = sample_cpu(pid)
        results[label] = (menu, editor)
        tmux("kill-server", check=False)
    (am, ae), (bm, be) = results["appgen"], results["busy-poll"]
    print(f"{'CPU while waiting for a key (10 s)':34} {'appgen':>10} {'busy-poll':>10} {'ratio':>7}")
    print(f"{'  on the menu':34} {am:10.2%} {bm:10.2%} {am / bm:7.3f}")
    print(f"{'  in an editor':34} {ae:10.2%} {be:10.2%} {ae / be:7.3f}")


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


def peak_memory(cwd):
    result = os.path.join(cwd, "rss.txt")
    maxrss = shlex.quote(os.path.join(ROOT, "bench", "maxrss.py"))
    start(f"exec env SDL_AUDIODRIVER=dummy python3 {maxrss} {result} {shlex.quote(APPGEN)}", cwd)
    wait_for(lambda: "aPPLICATION" in screen(), "the title")
    whole_run_keys()
    wait_for(lambda: os.path.exists(result), "the end of the run", 60)
    with open(result) as f:
        ours, code = f.read().split()
    tmux("kill-server", check=False)
    module = os.path.join(ROOT, "assets", "music")
    module = os.path.join(module, sorted(os.listdir(module))[0])
    ref = subprocess.run(["python3", "-c",
                          "import resource,subprocess,sys;"
                          "subprocess.call(sys.argv[1:],stdout=subprocess.DEVNULL);"
                          "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)",
                          "openmpt123", "--quiet", "--stdout", "--end-time", "5", module],
                         capture_output=True, text=True).stdout.strip()
    saved = os.path.exists(os.path.join(cwd, "BN-ARTI.APP"))
    print(f"{'peak memory of a whole run':34} {'appgen':>10} {'openmpt123':>10} {'ratio':>7}")
    label = f"  (KiB, exit {code}, {'file saved' if saved else 'NOT saved'})"
    print(f"{label:34} {int(ours):10d} {int(ref):10d} {int(ours) / int(ref):7.2f}")


def main():
    with tempfile.TemporaryDirectory(prefix="appgen-bench-") as cwd:
        try:
            idle_cpu(cwd)
            fades(cwd)
            peak_memory(cwd)
        finally:
            tmux("kill-server", check=False)


if __name__ == "__main__":
    main()
