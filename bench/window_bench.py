# SPDX-License-Identifier: GPL-2.0-or-later
"""The program in its window, on a private X server (Xvfb): idle CPU next to the same
program built with its input waits turned off (appgen_busy_poll), and fade durations.

The X server's own share of the idle CPU is printed too: what the window costs besides.
There is no graphics card here: SDL draws through Mesa's software OpenGL.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tmux_bench import cpu_seconds  # noqa: E402
from window_e2e import BLINK_ROWS, read_xwd, start_server  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
APPGEN = os.path.join(BUILD, "appgen")
BUSY_POLL = os.path.join(BUILD, "appgen_busy_poll")
SECONDS = 10.0


def sample(pids):
    before, t0 = [cpu_seconds(p) for p in pids], time.monotonic()
    time.sleep(SECONDS)
    elapsed = time.monotonic() - t0
    return [(cpu_seconds(p) - b) / elapsed for p, b in zip(pids, before)]


class Window:
    def __init__(self, display, cwd, binary):
        self.display = display
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        env.pop("APPGEN_DISPLAY", None)
        self.process = subprocess.Popen([binary], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pid = str(self.process.pid)
        self.window = self.wait(lambda: self.xdotool("search", "--pid", pid).split(), "the window")[0]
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

    def settle(self, quiet=0.5, timeout=30.0):
        """Waits until only the cursor's blink changes: the fades are over."""
        end = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < end:
            shot = subprocess.run(["xwd", "-display", self.display, "-id", self.window, "-silent"],
                                  capture_output=True).stdout
            rows = read_xwd(shot)[2]
            lit = any(max(row) >= 0x80 for row in rows)
            if not lit or last is None or sum(a != b for a, b in zip(rows, last)) > BLINK_ROWS:
                last, since = rows, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.05)
        raise SystemExit("window_bench: the window never came to rest")

    def close(self):
        self.process.kill()
        self.process.wait()


def main():
    if not all(shutil.which(tool) for tool in ("Xvfb", "xdotool", "xwd")):
        print("window_bench: needs Xvfb, xdotool and xwd (scripts/packages-test.txt)")
        return
    server, display = start_server()
    results = {}
    fades = ""
    try:
        with tempfile.TemporaryDirectory(prefix="appgen-bench-") as cwd:
            for label, binary in (("appgen", APPGEN), ("busy-poll", BUSY_POLL)):
                w = Window(display, cwd, binary)
                w.settle()
                menu = sample([w.process.pid, server.pid])
                w.xdotool("key", "Return")
                time.sleep(1.0)
                w.settle()
                editor = sample([w.process.pid, server.pid])
                results[label] = (menu, editor)
                w.close()
            result = os.path.join(cwd, "fade.txt")
            subprocess.run([os.path.join(BUILD, "fade_bench"), result, "5", "8", "10"], check=True,
                           env=dict(os.environ, DISPLAY=display, APPGEN_DISPLAY="window"))
            with open(result) as f:
                fades = f.read()
    finally:
        server.terminate()
        server.wait()
    print(f"{'CPU while waiting for a key (10 s)':34} {'appgen':>10} {'busy-poll':>10} {'ratio':>7}"
          f" {'Xvfb':>8}")
    for i, where in enumerate(("on the menu", "in an editor")):
        (ours, x), (busy, _) = results["appgen"][i], results["busy-poll"][i]
        print(f"{'  ' + where:34} {ours:10.2%} {busy:10.2%} {ours / busy:7.3f} {x:8.2%}")
    print("fade durations (real / nominal 64 or 65 x step delay)")
    for line in fades.splitlines():
        print("    " + line)


if __name__ == "__main__":
    main()
