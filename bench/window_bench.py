# SPDX-License-Identifier: GPL-2.0-or-later
"""The program in its window, on private X servers (Xvfb) whose screens open it at 1x
(720x540) and at 4x (2880x2160, full screen on a 4K desktop): CPU and wake-ups while it
waits for a key on the menu and in an editor (the cursor blinks), peak memory, and fade
durations; next to bench/window_reference, a small SDL2 program that blinks a cursor in a
window of the same size by scaling only the changed rectangle on the CPU and presenting it
with SDL_UpdateWindowSurfaceRects, measured in the same run.

The X server's own share of the idle CPU is printed too: what the window costs besides.
There is no graphics card here, so the window draws on the CPU.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tmux_bench import wakeups  # noqa: E402
from window_e2e import BLINK_ROWS, read_xwd, start_server  # noqa: E402
from bench_summary import record  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
APPGEN = os.path.join(BUILD, "appgen")
REFERENCE = os.path.join(BUILD, "window_reference")
SECONDS = 10.0
# Screens on which the window opens at 1x and at 4x; the window sizes they give.
SIZES = (("720x540", "1280x1024x24", (720, 540)), ("2880x2160", "3840x2400x24", (2880, 2160)))
GOAL_CPU = 0.002
GOAL_WAKEUPS = 10.0
GOAL_PEAK_MIB = {"720x540": 40, "2880x2160": 80}


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(p) for p in f.read().split()]


def cpu_seconds(pid):
    """CPU time of every thread so far, to the nanosecond (the scheduler's own count: the
    clock ticks of /proc/PID/stat are too coarse for a program that sleeps)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def sample(pids):
    """Share of a core and wake-ups a second for each pid over SECONDS."""
    before = [(cpu_seconds(p), wakeups(p)) for p in pids]
    t0 = time.monotonic()
    time.sleep(SECONDS)
    elapsed = time.monotonic() - t0
    return [((cpu_seconds(p) - c) / elapsed, (wakeups(p) - w) / elapsed)
            for p, (c, w) in zip(pids, before)]


class Window:
    """A program under GNU time, with its window found and focused."""

    def __init__(self, display, cwd, command, extra_env=None):
        self.display = display
        self.peak_file = os.path.join(cwd, "peak.txt")
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", **(extra_env or {}))
        env.pop("APPGEN_DISPLAY", None)
        self.timer = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", self.peak_file] + command,
                                      cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.wait(lambda: children(self.timer.pid), "the program")[0]
        self.window = self.wait(lambda: self.xdotool("search", "--onlyvisible", "--pid",
                                                     str(self.pid)).split(), "the window")[0]
        self.xdotool("windowfocus", "--sync", self.window)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True).stdout

    def wait(self, condition, what, timeout=30.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        raise SystemExit("window_bench: timed out waiting for " + what)

    def size(self):
        shot = subprocess.run(["xwd", "-display", self.display, "-id", self.window, "-silent"],
                              capture_output=True).stdout
        return read_xwd(shot)

    def settle(self, quiet=0.5, timeout=60.0):
        """Waits until only the cursor's blink changes: the fades are over."""
        end = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < end:
            _, height, rows = self.size()
            # The cursor's scan lines, blown up, and a row of smoothing either side.
            blink_rows = BLINK_ROWS * height // 540 + 2
            lit = any(max(row) >= 0x80 for row in rows)
            if not lit or last is None or sum(a != b for a, b in zip(rows, last)) > blink_rows:
                last, since = rows, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.1)
        raise SystemExit("window_bench: the window never came to rest")

    def close(self):
        """Ends it; returns its peak memory in KiB."""
        os.kill(self.pid, signal.SIGTERM)
        self.timer.wait(30)
        with open(self.peak_file) as f:
            return int(f.read().split()[-1])


def main():
    if not all(shutil.which(tool) for tool in ("Xvfb", "xdotool", "xwd")):
        print("window_bench: needs Xvfb, xdotool and xwd (scripts/packages-test.txt)")
        return
    rows = []
    peaks = []
    fades = []
    with tempfile.TemporaryDirectory(prefix="appgen-bench-") as cwd:
        for label, screen, wanted in SIZES:
            server, display = start_server(screen)
            try:
                measured = []
                for sound, env in (("no sound (-s5)", {"MIDAS": "-s5"}), ("with music", {})):
                    w = Window(display, cwd, [APPGEN], env)
                    width, height, _ = w.size()
                    if (width, height) != wanted:
                        raise SystemExit(f"window_bench: the window opened at {width}x{height}")
                    w.settle()
                    measured.append((f"appgen {sound}, on the menu", sample([w.pid, server.pid])))
                    w.xdotool("key", "Return")
                    time.sleep(1.0)
                    w.settle()
                    editor = sample([w.pid, server.pid])
                    measured.append((f"appgen {sound}, in an editor", editor))
                    peak = w.close()
                    if sound.startswith("no sound"):
                        goal = editor[0]
                        record(f"window.idle.{label}.cpu", goal[0])
                        record(f"window.idle.{label}.wakes", goal[1])
                        record(f"window.peak.{label}", peak / 1024)
                    peaks.append((f"appgen {sound} in an editor, {label}", peak,
                                  GOAL_PEAK_MIB[label]))
                r = Window(display, cwd, [REFERENCE, str(width), str(height)])
                time.sleep(1.0)
                reference = sample([r.pid, server.pid])
                measured.append(("reference (changed rectangle only)", reference))
                record(f"window.idle.{label}.ref.cpu", reference[0][0])
                record(f"window.idle.{label}.ref.wakes", reference[0][1])
                reference_peak = r.close()
                record(f"window.peak.{label}.ref", reference_peak / 1024)
                peaks.append((f"reference, {label}", reference_peak, None))
                rows.append((label, measured, goal))
                result = os.path.join(cwd, "fade.txt")
                subprocess.run([os.path.join(BUILD, "fade_bench"), result, "5", "10"], check=True,
                               env=dict(os.environ, DISPLAY=display, APPGEN_DISPLAY="window",
                                        SDL_AUDIODRIVER="dummy"))
                with open(result) as f:
                    fades.append((label, f.read()))
                ratios = [float(line.rsplit(" ", 1)[1]) for line in fades[-1][1].splitlines()]
                record(f"window.fade.{label}", max(ratios))
            finally:
                server.terminate()
                server.wait()

    def met(ok):
        return "met" if ok else "NOT met"

    print(f"{'waiting for a key (10 s each)':40} {'CPU':>8} {'wake-ups/s':>11} {'Xvfb CPU':>9}")
    for label, measured, (cpu, wakes) in rows:
        print(f"  window {label}:")
        for what, ((ours, wake), (x, _)) in measured:
            print(f"    {what:36} {ours:8.2%} {wake:11.1f} {x:9.2%}")
        print(f"    goals in an editor without sound: CPU <= {GOAL_CPU:.1%} {met(cpu <= GOAL_CPU)}, "
              f"<= {GOAL_WAKEUPS:.0f} wake-ups/s {met(wakes <= GOAL_WAKEUPS)}")
    print(f"{'peak memory (MiB, /usr/bin/time %M)':48} {'MiB':>8}  goal")
    for label, kib, goal in peaks:
        verdict = f"<= {goal}: {met(kib / 1024 <= goal)}" if goal else ""
        print(f"  {label:46} {kib / 1024:8.1f}  {verdict}")
    print("fade durations (real / nominal 64 or 65 x step delay)")
    for label, text in fades:
        print(f"  window {label}:")
        for line in text.splitlines():
            print("    " + line)


if __name__ == "__main__":
    main()
