#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Takes docs/screens/web.png: the page in headless Chromium with the title and its menu up.

    render-web-screen.py [PAGE [OUTPUT]]     (defaults: build-web/appgen.html, docs/screens/web.png)
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from cdp import Browser  # noqa: E402

WIDTH, HEIGHT = 1024, 768
MENU_UP = "Module._AppgenIdleWaits() > 20"  # the fade-in is over and the menu waits


def main():
    page = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-web",
                                                                             "appgen.html"))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs", "screens", "web.png")
    with Browser(WIDTH, HEIGHT) as browser:
        browser.Call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT,
                     deviceScaleFactor=1, mobile=False)
        browser.Open("file://" + page + "?midas=-s5")
        browser.WaitFor("window.appgen && window.appgen.firstFrameMs")
        browser.WaitFor(MENU_UP, timeout=30)
        browser.Screenshot(output)


if __name__ == "__main__":
    main()
