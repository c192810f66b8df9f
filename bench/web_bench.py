# SPDX-License-Identifier: GPL-2.0-or-later
"""The browser page: its size, how soon it shows its first frame, and what the tab costs
while the menu waits, next to an empty page's and the native program's.

    web_bench.py BUILD WEB_BUILD
"""
import gzip
import os
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, FindChromium  # noqa: E402
import tmux_bench  # noqa: E402

PAGE = os.path.abspath(os.path.join(sys.argv[2] if len(sys.argv) > 2 else "build-web",
                                    "appgen.html"))
URL = "file://" + PAGE
EMPTY = "data:text/html,<!doctype html><title>empty</title><body style='background:%23000'>"
# The program looks for input every 20 ms while it waits; what that rhythm alone costs a page.
TICKING = EMPTY + "<script>(function Tick() { setTimeout(Tick, 20); })()</script>"
LOADS = 5
SAMPLE_SECONDS = 10.0
SETTLE_SECONDS = 1.0
# The page is up, then the menu waits for a key: the start-up's waits and fade are over.
MENU_UP = ("window.appgen && window.appgen.firstFrameMs", "Module._AppgenIdleWaits() > 20")


def Size():
    data = open(PAGE, "rb").read()
    packed = gzip.compress(data, compresslevel=9)
    print(f"{'page size':34} {len(data):10d} bytes {len(packed):10d} gzipped")


def FirstFrame():
    times = []
    with Browser() as browser:
        for _ in range(LOADS):
            browser.Open("about:blank")
            time.sleep(0.2)
            browser.Open(URL)
            times.append(browser.WaitFor("window.appgen && window.appgen.firstFrameMs"))
    print(f"{'first frame after opening (ms)':34} {statistics.median(times):10.0f} median of "
          f"{LOADS}, {min(times):.0f} to {max(times):.0f}")


def TabCpu(browser, url, ready=None):
    browser.Open(url)
    if ready:
        for condition in ready:
            browser.WaitFor(condition, timeout=30)
    time.sleep(SETTLE_SECONDS)
    browser.Call("Performance.enable")

    def Metrics():
        return {m["name"]: m["value"] for m in browser.Call("Performance.getMetrics")["metrics"]}

    before, t0 = Metrics(), time.monotonic()
    time.sleep(SAMPLE_SECONDS)
    after, t1 = Metrics(), time.monotonic()
    browser.Call("Performance.disable")
    return ((after["ProcessTime"] - before["ProcessTime"]) / (t1 - t0),
            (after["ScriptDuration"] - before["ScriptDuration"]) / (t1 - t0))


def NativeMenuCpu(extra_env=""):
    with tempfile.TemporaryDirectory(prefix="appgen-bench-") as cwd:
        try:
            tmux_bench.start(tmux_bench.appgen_command(extra_env), cwd)
            tmux_bench.wait_for(lambda: "aPPLICATION" in tmux_bench.screen(), "the title")
            tmux_bench.settle()
            return tmux_bench.sample(tmux_bench.pane_pid(), SAMPLE_SECONDS)[0]
        finally:
            tmux_bench.tmux("kill-server", check=False)


def IdleCpu():
    with Browser() as browser:
        music, music_script = TabCpu(browser, URL, MENU_UP)
        silent, _ = TabCpu(browser, URL + "?midas=-s5", MENU_UP)
        empty, _ = TabCpu(browser, EMPTY)
        ticking, _ = TabCpu(browser, TICKING)
    native_music = NativeMenuCpu()
    native_silent = NativeMenuCpu("MIDAS=-s5")
    print(f"{'CPU on the menu (10 s)':34} {'page':>10} {'native':>10} {'page/native':>11}")
    for label, page, native in (("  with music", music, native_music),
                                ("  no sound (-s5)", silent, native_silent)):
        print(f"{label:34} {page:10.2%} {native:10.2%} {page / max(native, 0.0005):11.2f}")
    print(f"{'  of which script, with music':34} {music_script:10.2%}")
    print(f"{'  references: an empty page':34} {empty:10.2%}")
    print(f"{'              a 20 ms timer':34} {ticking:10.2%}")


def main():
    if not os.path.exists(PAGE):
        sys.exit(f"web_bench: no {PAGE}; make web builds it")
    if not FindChromium():
        sys.exit("web_bench: no Chromium (scripts/packages-web.txt)")
    Size()
    FirstFrame()
    IdleCpu()


if __name__ == "__main__":
    main()
