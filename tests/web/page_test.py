#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The browser page in headless Chromium, Firefox and WebKit, typed into and clicked like a
person would, and compared with what the native build of the same program makes of the same
input.

    page_test.py PAGE WEB_REFERENCE [TEST...] [Chromium|Firefox|WebKit]

PAGE is build-web/appgen.html, WEB_REFERENCE the native tests/web/web_reference tool. Every
test runs in each browser that is installed; what one cannot show here (a phone, sound
without a sound card, a leave-page question under automation) is skipped with its reason.
Ends with the line "N passed, N failed"; exit status 1 when any failed, 77 when there is no
browser at all.
"""
import base64
import gzip
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bidi  # noqa: E402
import cdp  # noqa: E402
import webdriver  # noqa: E402

BROWSERS = ((cdp.Browser, cdp.FindChromium), (bidi.Browser, bidi.FindFirefox),
            (webdriver.Browser, webdriver.FindWebKit))

FRAME_BYTES = 720 * 400 * 4
PAGE_WIDTH, PAGE_HEIGHT = 960, 720  # the frame shows at 960x720, filling the page
PHONE_WIDTH, PHONE_HEIGHT, PHONE_PIXEL_RATIO = 390, 844, 3
PHONE_USER_AGENT = ("Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 "
                    "(KHTML, like Gecko) Chrome/116.0.0.0 Mobile Safari/537.36")
TAP_THROUGH_S = 0.1
# The page's own keys, by the program's codes they send.
SCREEN_KEYS = {("key", 9): "Tab", ("key", 27): "Esc", ("key", 8): "Bksp",
               ("scan", 81): "PgDn", ("scan", 73): "PgUp", ("scan", 31): "Alt-S"}

# Program keys as a browser reports them: key, code, keyCode.
KEYS = {9: ("Tab", "Tab", 9), 13: ("Enter", "Enter", 13), 27: ("Escape", "Escape", 27),
        8: ("Backspace", "Backspace", 8)}
SCANS = {80: ("ArrowDown", "ArrowDown", 40), 72: ("ArrowUp", "ArrowUp", 38),
         81: ("PageDown", "PageDown", 34), 73: ("PageUp", "PageUp", 33),
         71: ("Home", "Home", 36), 79: ("End", "End", 35), 75: ("ArrowLeft", "ArrowLeft", 37),
         77: ("ArrowRight", "ArrowRight", 39), 83: ("Delete", "Delete", 46)}
ALT_S = 31
CTRL_MODIFIER = 2
# What a PC's BIOS makes of Ctrl with a letter: the codes of Enter, Tab and Backspace.
CTRL_FORMS = {13: ("m", "KeyM", 77), 9: ("i", "KeyI", 73), 8: ("h", "KeyH", 72)}
TYPIST_PACE_MS = 50
# How long after Tab the first letter of the next field comes, in each try: every 5 ms
# from 10 to 80, twice.
TAB_TO_LETTER_MS = tuple(range(10, 81, 5)) * 2
SHIFT_MODIFIER = 8
SHIFT_TAB = 15
ALT_MODIFIER = 1
# A phone's slow link: 1.6 Mbit/s each way, 150 ms each way.
SLOW_LINK = {"latency": 150, "downloadThroughput": 1.6e6 / 8, "uploadThroughput": 1.6e6 / 8}
FIRST_LOOK_MS = 500
# What a new document's timeline says, once there is one served over HTTP.
LOADING_PAGE = """(() => {
  const [nav] = location.protocol === 'http:' ? performance.getEntriesByType('navigation') : [];
  if (!nav || !nav.responseStart) return null;
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-paint');
  const cursor = document.getElementById('waiting');
  const box = (e) => {
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  };
  return {sinceFirstBytes: performance.now() - nav.responseStart, state: document.readyState,
          firstPaint: paint ? paint.startTime - nav.responseStart : null,
          frame: box(document.getElementById('frame')),
          cursor: cursor && getComputedStyle(cursor).display !== 'none' ? box(cursor) : null};
})()"""
# What the browsers call a download that is still being written.
PARTIAL_DOWNLOADS = (".crdownload", ".part")


def Fnv1a(data):
    h = 2166136261
    for byte in data:
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return h


CANVAS_HASH = """(() => {
  const d = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 720, 400).data;
  let h = 2166136261;
  for (let i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 16777619);
  return h >>> 0;
})()"""

CANVAS_DIFFERENCES = """((expected) => {
  const d = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 720, 400).data;
  const e = Uint8Array.from(atob(expected), (c) => c.charCodeAt(0));
  let n = 0, first = -1;
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] !== e[i] || d[i + 1] !== e[i + 1] || d[i + 2] !== e[i + 2] || d[i + 3] !== e[i + 3]) {
      if (first < 0) first = i / 4;
      ++n;
    }
  }
  return [n, first % 720, Math.floor(first / 720)];
})"""


SHOWN_CELL_MIDDLES = """((cells) => {
  const shown = document.getElementById('screen');
  const d = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
  const wrong = [];
  for (const [column, row, color] of cells) {
    const x = Math.floor((column - 0.5) * shown.width / 80);
    const y = Math.floor((row - 0.5) * shown.height / 25);
    const i = (y * shown.width + x) * 4;
    const got = (d[i] | d[i + 1] << 8 | d[i + 2] << 16 | d[i + 3] << 24) >>> 0;
    if (got !== color) wrong.push([column, row, got, color]);
  }
  return wrong;
})"""


def SolidCells(frame):
    """The cells of a frame that are one colour throughout: [column, row, RGBA as a number]."""
    cells = []
    for row in range(25):
        for column in range(80):
            pixels = {frame[((row * 16 + y) * 720 + column * 9 + x) * 4:][:4]
                      for y in range(16) for x in range(9)}
            if len(pixels) == 1:
                cells.append([column + 1, row + 1, int.from_bytes(pixels.pop(), "little")])
    return cells


# The character of a cell, without the lines the cursor blinks on.
CELL_HASH = """((column, row) => {
  const d = document.getElementById('canvas').getContext('2d')
    .getImageData((column - 1) * 9, (row - 1) * 16, 9, 12).data;
  let h = 2166136261;
  for (let i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 16777619);
  return h >>> 0;
})"""


# Where the frame and the lines under it are, the lines null while not shown.
UNDER_THE_FRAME = """(() => {
  const box = (id) => {
    const e = document.getElementById(id);
    if (e.hidden || !e.offsetParent) return null;
    const r = e.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  };
  return {frame: box('frame'), again: box('again'), ended: box('ended'),
          text: document.getElementById('ended').textContent.replace(/\\s+/g, ' ')};
})()"""


# Records each keydown as it reaches the page after the program's own handlers.
WATCH_KEYS = """(() => {
  window.keysSeen = [];
  addEventListener('keydown', (e) => window.keysSeen.push([e.key, e.defaultPrevented]));
  return true;
})()"""


# What the page gives a screen reader, as its elements hold it.
READER = """(() => ({
  rows: [...document.querySelectorAll('#rows > div')].map((row) => row.textContent),
  said: document.getElementById('said').textContent.replace(/\u200b/g, ''),
  echo: document.getElementById('echo').textContent.replace(/\u200b/g, ''),
  alert: document.getElementById('alert').textContent,
}))()"""


def AccessibleTexts(browser):
    """Chromium's accessibility tree as a screen reader gets it: each text with the roles
    and live regions of the nodes it sits in."""
    nodes = browser.Call("Accessibility.getFullAXTree")["nodes"]
    by_id = {node["nodeId"]: node for node in nodes}
    texts = []
    for node in nodes:
        if node.get("ignored") or node.get("role", {}).get("value") != "StaticText":
            continue
        around = set()
        parent = node.get("parentId")
        while parent in by_id:
            above = by_id[parent]
            around.add(above.get("role", {}).get("value"))
            for prop in above.get("properties", []):
                if prop["name"] == "live":
                    around.add("live:" + prop["value"]["value"])
            parent = above.get("parentId")
        texts.append((node.get("name", {}).get("value", ""), around))
    return texts


class Page:
    """The page open in a fresh browser, with the native reference beside it."""

    def __init__(self, browser, url, phone=False):
        self.browser = browser
        if phone:
            self.Orient(PHONE_WIDTH, PHONE_HEIGHT)
            browser.Call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
            browser.Call("Emulation.setUserAgentOverride", userAgent=PHONE_USER_AGENT)
        else:
            browser.SetViewport(PAGE_WIDTH, PAGE_HEIGHT)
        browser.Open(url)
        browser.WaitFor("window.appgen && window.appgen.firstFrameMs")

    @classmethod
    def Opened(cls, browser):
        """The page the browser has open already, however it was opened."""
        page = cls.__new__(cls)
        page.browser = browser
        return page

    def Eval(self, expression):
        return self.browser.Evaluate(expression)

    def Orient(self, width, height):
        """A phone held upright (width < height) or lying."""
        upright = width < height
        self.browser.Call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                          deviceScaleFactor=PHONE_PIXEL_RATIO, mobile=True,
                          screenOrientation={"type": "portraitPrimary" if upright
                                             else "landscapePrimary",
                                             "angle": 0 if upright else 90})

    def Box(self, selector):
        return self.Eval(f"(() => {{ const r = document.querySelector({json.dumps(selector)})"
                         ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")

    def Tap(self, x, y):
        """A finger down and up at once: as short a touch as a phone reports."""
        self.browser.Call("Input.dispatchTouchEvent", type="touchStart",
                          touchPoints=[{"x": x, "y": y}])
        self.browser.Call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def TapCell(self, column, row):
        """A tap, and the program waiting again once its release is through: the press is
        held a moment before the release counts."""
        before = self.IdleWaits()
        self.Tap(*self.CellPoint(column, row))
        time.sleep(TAP_THROUGH_S)
        self.Settle(before)

    def TapKey(self, label):
        """One of the page's own keys, by its label."""
        box = self.Eval("(() => { const b = [...document.querySelectorAll('#keys button')]"
                        f".find((b) => b.textContent === {json.dumps(label)}); if (!b) return null;"
                        " const r = b.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        assert box, f"no key {label}"
        before = self.IdleWaits()
        self.Tap(box[0] + box[2] / 2, box[1] + box[3] / 2)
        self.Settle(before)

    def Insert(self, text):
        """Text as a device's keyboard delivers it into what has the focus."""
        before = self.IdleWaits()
        self.browser.Call("Input.insertText", text=text)
        self.Settle(before)

    def IdleWaits(self):
        return self.Eval("Module._AppgenIdleWaits()")

    def WaitForFrame(self, frames, timeout=20):
        """Until the canvas shows one of the frames (raw RGBA bytes)."""
        hashes = {Fnv1a(frame) for frame in frames}
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.Eval(CANVAS_HASH) in hashes:
                return
            time.sleep(0.1)
        differences = self.Eval(CANVAS_DIFFERENCES + "(" +
                                json.dumps(base64.b64encode(frames[0]).decode()) + ")")
        raise AssertionError(f"the canvas never showed the frame: {differences[0]} pixels differ, "
                             f"the first at x={differences[1]} y={differences[2]}")

    def Settle(self, before, timeout=15):
        """Until the program has taken everything sent and waits again, or has ended."""
        deadline = time.monotonic() + timeout
        while not self.Eval(f"Module._AppgenIdleWaits() > {before} || window.appgen.exitCode !== null"):
            if time.monotonic() > deadline:
                raise AssertionError("the program never came back for more input")
            time.sleep(0.005)

    def Key(self, key, code, key_code, modifiers=0, text=None):
        self.browser.KeyDown(key, code, key_code, text=text, modifiers=modifiers)
        self.browser.KeyUp(key, code, key_code, modifiers=modifiers)

    def ShiftTab(self):
        self.browser.KeyDown("Shift", "ShiftLeft", 16, modifiers=SHIFT_MODIFIER)
        self.Key("Tab", "Tab", 9, modifiers=SHIFT_MODIFIER)
        self.browser.KeyUp("Shift", "ShiftLeft", 16)

    def AltS(self):
        self.browser.KeyDown("Alt", "AltLeft", 18, modifiers=ALT_MODIFIER)
        self.Key("s", "KeyS", 83, modifiers=ALT_MODIFIER)
        self.browser.KeyUp("Alt", "AltLeft", 18)

    def Ctrl(self, key, code, key_code):
        self.browser.KeyDown("Control", "ControlLeft", 17, modifiers=CTRL_MODIFIER)
        self.Key(key, code, key_code, modifiers=CTRL_MODIFIER)
        self.browser.KeyUp("Control", "ControlLeft", 17)

    def Char(self, ch):
        if ch.isascii() and ch.isalpha():
            code, key_code = "Key" + ch.upper(), ord(ch.upper())
        elif ch.isdigit():
            code, key_code = "Digit" + ch, ord(ch)
        elif ch == " ":
            code, key_code = "Space", 32
        else:
            code, key_code = "", 0
        self.Key(ch, code, key_code, text=ch)

    def CellPoint(self, column, row):
        box = self.Eval("(() => { const r = document.getElementById('canvas')"
                        ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        return (box[0] + (column - 0.5) * box[2] / 80, box[1] + (row - 0.5) * box[3] / 25)

    def Click(self, column, row):
        x, y = self.CellPoint(column, row)
        self.browser.Mouse("mouseMoved", x, y)
        self.browser.Mouse("mousePressed", x, y, button="left", clicks=1)
        time.sleep(0.1)
        self.browser.Mouse("mouseReleased", x, y, button="left", clicks=1)

    def Send(self, step):
        """One step of the reference tool's script, sent at once."""
        if "key" in step:
            self.Key(*KEYS[step["key"]])
        elif "scan" in step and step["scan"] == ALT_S:
            self.AltS()
        elif "scan" in step and step["scan"] == SHIFT_TAB:
            self.ShiftTab()
        elif "scan" in step:
            self.Key(*SCANS[step["scan"]])
        elif "click" in step:
            self.Click(*step["click"])
        else:
            raise ValueError(f"unknown step {step}")

    def TypeAtPace(self, steps, pace_ms):
        """The script as a typist sends it: each key pace_ms after the one before, whatever
        the program is doing; the script's own waits are the pace's."""
        keys = []
        for step in steps:
            if "text" in step:
                keys += [{"char": ch} for ch in step["text"]]
            elif "wait" not in step:
                keys.append(step)
        due = time.monotonic()
        for key in keys:
            time.sleep(max(0.0, due - time.monotonic()))
            if "char" in key:
                self.Char(key["char"])
            else:
                self.Send(key)
            due = max(due + pace_ms / 1000, time.monotonic())

    def Step(self, step):
        """One step of the reference tool's script, each key sent once the program waits."""
        if "wait" in step:
            time.sleep(step["wait"] / 1000)
            return
        if "text" in step:
            for ch in step["text"]:
                before = self.IdleWaits()
                self.Char(ch)
                self.Settle(before)
            return
        before = self.IdleWaits()
        self.Send(step)
        self.Settle(before)


NO_SOUND_CARD = "Firefox starts a page's audio only on a sound card, and there is none here"


def ChromiumOnly(why):
    """A test that only Chromium can show here, and why not the others."""
    def Mark(test):
        test.only_chromium = why
        return test
    return Mark


class GzipServer:
    """The page over HTTP on the loopback, gzipped as a web server sends it; stopped on exit."""

    def __init__(self, page_path):
        packed = gzip.compress(open(page_path, "rb").read(), compresslevel=9)

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Encoding", "gzip")
                self.send_header("Content-Length", str(len(packed)))
                self.end_headers()
                self.wfile.write(packed)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def NotIn(browser, why):
    """A test that one browser cannot show here, and why (said instead of ChromiumOnly's
    reason for that browser)."""
    def Mark(test):
        test.skipped_in = dict(getattr(test, "skipped_in", {}), **{browser: why})
        return test
    return Mark


NO_PHONE_IN_WEBKIT = "MiniBrowser has no phone emulation"


class Suite:
    def __init__(self, page_path, reference, browser):
        self.Browser = browser
        self.url = "file://" + os.path.abspath(page_path)
        self.reference = reference
        self.scratch = tempfile.mkdtemp(prefix="appgen-page-test-")
        self.exit_codes = {}
        self.page_path = page_path

    def Reference(self, *args):
        return subprocess.run([self.reference, *args], check=True, capture_output=True,
                              text=True).stdout

    def Frames(self, name):
        prefix = os.path.join(self.scratch, name)
        self.exit_codes[name] = self.Reference("frame", name, prefix).strip()
        frames = []
        for state in ("on", "off"):
            with open(f"{prefix}.{state}.rgba", "rb") as f:
                frames.append(f.read())
        assert all(len(f) == FRAME_BYTES for f in frames)
        return frames

    def Open(self, browser, query="", phone=False):
        return Page(browser, self.url + query, phone)

    def NativeApplication(self, run="application"):
        """The file of a run as the native program writes it: its name and bytes."""
        expected_dir = os.path.join(self.scratch, "native-" + run)
        if not os.path.isdir(expected_dir):
            os.makedirs(expected_dir)
            self.Reference("file", expected_dir, run)
        name, = os.listdir(expected_dir)
        with open(os.path.join(expected_dir, name), "rb") as f:
            return name, f.read()

    def Downloaded(self, browser, name, timeout=10):
        downloaded = os.path.join(browser.downloads, name)
        deadline = time.monotonic() + timeout
        while not os.path.exists(downloaded) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(downloaded, "rb") as f:
            return f.read()

    def OnlyDownload(self, browser, timeout=10):
        """The one file downloaded, under whatever name the browser gave it: its bytes."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            names = [n for n in os.listdir(browser.downloads) if not n.endswith(PARTIAL_DOWNLOADS)]
            if names:
                assert len(names) == 1, names
                time.sleep(0.2)  # written whole
                with open(os.path.join(browser.downloads, names[0]), "rb") as f:
                    return f.read()
            time.sleep(0.1)
        raise AssertionError("nothing was downloaded")

    def TestWholeApplication(self):
        """Typed and clicked from the title to the download; the title frame on the way."""
        name, expected = self.NativeApplication()
        steps = [json.loads(line) for line in self.Reference("steps", "application").splitlines()]
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser)
            menu = self.Frames("menu")
            page.WaitForFrame(menu)
            assert page.Eval("document.activeElement.id") == "canvas", "the frame has no focus"
            assert page.Eval("getComputedStyle(document.getElementById('keys')).display") == \
                "none", "keys for a touch screen on a desktop"
            page.Eval(WATCH_KEYS)
            # What is seen is that frame scaled: each cell of one colour shows it in its middle.
            wrong = page.Eval(SHOWN_CELL_MIDDLES + "(" + json.dumps(SolidCells(menu[0])) + ")")
            assert not wrong, f"{len(wrong)} cells show otherwise, the first {wrong[0]}"
            for step in steps:
                page.Step(step)
            browser.WaitFor("window.appgen.exitCode !== null", timeout=30)
            assert page.Eval("window.appgen.exitCode") == 0
            assert page.Eval("window.appgen.files") == [name]
            got = self.Downloaded(browser, name)
            assert got == expected, f"{name}: {len(got)} bytes downloaded, {len(expected)} expected"
            # The closing screen stays, the page has neither scrolled nor gone anywhere, and
            # the file can be had again.
            page.WaitForFrame(self.Frames("application"), timeout=5)
            again = page.Eval("[document.getElementById('again').hidden, "
                              "document.getElementById('again').download, "
                              "document.getElementById('again').textContent]")
            assert again == [False, name, f"Download {name} again"], again
            # The run's end is said beside it, on the same line under the frame.
            under = page.Eval(UNDER_THE_FRAME)
            assert under["ended"] and under["again"], under
            assert under["ended"][1] == under["again"][1], under
            assert under["frame"][1] + under["frame"][3] <= under["ended"][1], under
            assert page.Eval("[scrollX, scrollY, location.href]") == [0, 0, self.url]
            assert page.Eval("document.title") == "appgen"
            # Every key the browser would act on was kept from it; typed text was not.
            keys = page.Eval("window.keysSeen")
            kept = {key for key, prevented in keys if prevented}
            let_through = {key for key, prevented in keys if not prevented}
            assert {"Tab", "Enter", "ArrowDown", "PageDown", "s"} <= kept, kept
            assert kept.isdisjoint({"Z", "e", "d", "x"}), kept & {"Z", "e", "d", "x"}
            assert "e" in let_through, let_through

    def TestTypistPace(self):
        """The whole application typed at 50 ms a key, without waiting for the program: every
        letter is kept, the first of a field too, as the native run keeps it."""
        name, expected = self.NativeApplication()
        steps = [json.loads(line) for line in self.Reference("steps", "application").splitlines()]
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            # The menu's keys one by one, and the form typed once it has faded in, as a
            # typist would: what is typed during a fade is typed ahead, natively too.
            form = next(i for i, step in enumerate(steps) if "wait" in step)
            for step in steps[:form]:
                page.Step(step)
            page.TypeAtPace(steps[form:], TYPIST_PACE_MS)
            browser.WaitFor("window.appgen.exitCode !== null", timeout=30)
            files = page.Eval("window.appgen.files")
            got = self.Downloaded(browser, files[0])
            assert files == [name], (files, got.decode("cp437"))
            assert got == expected, f"{name}: {got!r}"

    def TestLetterRightAfterTab(self):
        """A letter that follows Tab by a few ms to 80 ms is the first of the field Tab went
        to: the short fields throw away only what was typed before they started."""
        abbreviation = (43, 3)
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            page.Step({"key": 13})
            page.Step({"wait": 200})
            page.Step({"text": "Zed"})
            empty = None
            lost = []
            for delay_ms in TAB_TO_LETTER_MS:
                page.Key(*KEYS[9])
                time.sleep(delay_ms / 1000)
                before = page.IdleWaits()
                page.Char("A")
                page.Settle(before)
                time.sleep(0.1)  # past the frame gap: the letter is on the canvas
                cell = page.Eval(CELL_HASH + f"({abbreviation[0]}, {abbreviation[1]})")
                page.Step({"key": 8})
                time.sleep(0.1)
                if empty is None:
                    empty = page.Eval(CELL_HASH + f"({abbreviation[0]}, {abbreviation[1]})")
                if cell == empty:
                    lost.append(delay_ms)
                page.Step({"scan": SHIFT_TAB})
            assert not lost, f"the letter was lost so many ms after Tab: {lost}"

    def TestNameLikeAHiddenFile(self):
        """An abbreviation that starts with "." saves a file whose name does: the page offers
        it all the same, and the browser downloads the bytes the native run writes."""
        name, expected = self.NativeApplication("dot-name")
        assert name.startswith("."), name
        steps = [json.loads(line) for line in self.Reference("steps", "dot-name").splitlines()]
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            for step in steps:
                page.Step(step)
            browser.WaitFor("window.appgen.exitCode !== null", timeout=30)
            assert page.Eval("window.appgen.files") == [name], page.Eval("window.appgen.files")
            again = page.Eval("[document.getElementById('again').hidden, "
                              "document.getElementById('again').download]")
            assert again == [False, name], again
            assert self.OnlyDownload(browser) == expected

    def TestPcKeys(self):
        """Ctrl-M, Ctrl-I and Ctrl-H are Enter, Tab and Backspace, as on a PC: a short
        application made with them downloads as the native run writes it with the keys
        themselves."""
        name, expected = self.NativeApplication("pc-keys")
        steps = [json.loads(line) for line in self.Reference("steps", "pc-keys").splitlines()]
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            for step in steps:
                if "key" in step and step["key"] in CTRL_FORMS:
                    before = page.IdleWaits()
                    page.Ctrl(*CTRL_FORMS[step["key"]])
                    page.Settle(before)
                else:
                    page.Step(step)
            browser.WaitFor("window.appgen.exitCode !== null", timeout=30)
            assert page.Eval("window.appgen.files") == [name], page.Eval("window.appgen.files")
            assert self.OnlyDownload(browser) == expected

    @NotIn("WebKit", webdriver.Browser.NO_LEAVE_QUESTION)
    def TestLeavingAsksFirst(self):
        """From the first form until the save, a reload asks first, and staying keeps the run
        going; on the menu and once the file is saved the page is left without a word."""
        steps = [json.loads(line) for line in self.Reference("steps", "dot-name").splitlines()]
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))

            def Asks():
                return page.Eval("window.appgen.asksBeforeLeaving")

            assert not Asks(), "asks on the menu"
            page.Step(steps[0])  # Enter: the form
            page.Step({"wait": 300})
            assert Asks(), "does not ask on the form"
            list(browser.Events())
            browser.Reload()
            assert browser.WaitForLeavePrompt(), "no leave-page question"
            browser.DismissLeavePrompt()
            # Stayed: the run goes on where it was.
            page.Step({"key": 27})
            page.Step({"wait": 500})
            assert not Asks(), "asks on the menu after the form"
            for step in steps:
                page.Step(step)
            browser.WaitFor("window.appgen.exitCode !== null", timeout=30)
            assert page.Eval("window.appgen.files") == [self.NativeApplication("dot-name")[0]]
            assert not Asks(), "asks after the save"
            list(browser.Events())
            browser.Reload()
            assert not browser.WaitForLeavePrompt(timeout=2), "asked after the save"
            browser.WaitFor("window.appgen && window.appgen.firstFrameMs && "
                            "window.appgen.exitCode === null")

    def TestReloadKeepsTheApplication(self):
        """A reload that is accepted ("Leave") on the form and again on the free text: each
        time the next run comes back to the same field with every answer and says so under
        the frame, and the application saved at the end is the native run's; once saved,
        nothing is kept."""
        name, expected = self.NativeApplication("coder")
        steps = [json.loads(line) for line in self.Reference("steps", "coder").splitlines()]
        # Where the reload comes, what the focus says once the next run is up and what the
        # screen then shows.
        reloads = {steps.index({"text": "Oslo"}) + 1: ("Country?", ("Zed", "ZD", "Oslo")),
                   steps.index({"text": "I want in."}): ("Free text, line 1, I want in.",
                                                         ("I want in.",))}
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            assert page.Eval(UNDER_THE_FRAME + ".frame[3]") and \
                page.Eval("document.getElementById('restored').hidden")
            for index, step in enumerate(steps):
                page.Step(step)
                if index not in reloads:
                    continue
                said, shown = reloads[index]
                page.Eval("window.appgen.oldRun = true")
                list(browser.Events())
                browser.Reload()
                if browser.asks_before_leaving:
                    assert browser.WaitForLeavePrompt(), "no leave-page question"
                    browser.AcceptLeavePrompt()
                browser.WaitFor("window.appgen && !window.appgen.oldRun && window.appgen.restored",
                                timeout=30)
                browser.WaitFor("document.getElementById('said').textContent === " +
                                json.dumps(said), timeout=10)
                restored = page.Eval("(() => { const r = document.getElementById('restored');"
                                     " const b = r.getBoundingClientRect();"
                                     " return [r.hidden, r.textContent, b.top]; })()")
                frame = page.Eval(UNDER_THE_FRAME)["frame"]
                assert restored[0] is False and "restored" in restored[1], restored
                assert restored[2] >= frame[1] + frame[3], (restored, frame)
                rows = " | ".join(page.Eval(READER)["rows"])
                assert all(text in rows for text in shown), rows
            browser.WaitFor("window.appgen.exitCode !== null", timeout=30)
            assert page.Eval("window.appgen.files") == [name], page.Eval("window.appgen.files")
            assert self.Downloaded(browser, name) == expected
            assert page.Eval("localStorage.length") == 0, "kept after the save"

    def TestComposedCharacters(self):
        """A dead key and then a letter, and an input method's composition, type the composed
        character only: the accent waiting for its letter never reaches the program, so
        nothing typed before it is taken back."""
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            page.Step({"key": 13})
            browser.WaitFor("document.getElementById('said').textContent === 'Handle?'")
            page.Step({"text": "Z"})

            def Handle():
                row = next(r for r in page.Eval(READER)["rows"] if r.startswith("Handle ["))
                return row[len("Handle ["):].split(".", 1)[0]

            browser.DeadKey()
            before = page.IdleWaits()
            page.Key("\u00e4", "KeyA", 65, text="\u00e4")
            page.Settle(before)
            assert Handle() == "Z\u00e4", Handle()
            page.Eval("document.getElementById('typing').focus()")
            for composing, composed, typed in (("\u00a8", "\u00f6", "Z\u00e4\u00f6"),
                                               ("wor", "word", "Z\u00e4\u00f6word")):
                before = page.IdleWaits()
                browser.Compose(composing, composed)
                page.Settle(before)
                time.sleep(0.1)
                assert Handle() == typed, (composing, composed, Handle())
            assert page.Eval("document.getElementById('typing').value") == ""

    def TestEndSaysSo(self):
        """Esc on the menu ends the run and leaves a blank last screen: under it the page says
        that the run has ended and how to start a new one, which the link does."""
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            assert not page.Eval(UNDER_THE_FRAME)["ended"], "ended while on the menu"
            page.Step({"key": 27})
            browser.WaitFor("window.appgen.exitCode !== null", timeout=20)
            page.WaitForFrame(self.Frames("escape"), timeout=5)
            under = page.Eval(UNDER_THE_FRAME)
            assert under["ended"] and not under["again"], under
            frame, ended = under["frame"], under["ended"]
            assert frame[1] + frame[3] <= ended[1] and ended[1] + ended[3] <= PAGE_HEIGHT, under
            assert "ended" in under["text"] and "Reload" in under["text"], under["text"]
            page.Eval("window.appgen.oldRun = true")
            x, y = page.Box("#restart")[:2]
            browser.Mouse("mouseMoved", x + 4, y + 4)
            browser.Mouse("mousePressed", x + 4, y + 4, button="left", clicks=1)
            browser.Mouse("mouseReleased", x + 4, y + 4, button="left", clicks=1)
            browser.WaitFor("window.appgen && !window.appgen.oldRun && window.appgen.firstFrameMs")
            assert page.Eval("[location.href, window.appgen.exitCode]") == [self.url + "?midas=-s5",
                                                                              None]
            page.WaitForFrame(self.Frames("menu"))
            assert not page.Eval(UNDER_THE_FRAME)["ended"], "a new run that says it has ended"

    @ChromiumOnly("Firefox has no phone emulation")
    @NotIn("WebKit", NO_PHONE_IN_WEBKIT)
    def TestPhone(self):
        """On a phone: the frame whole at 4:3 above the page's keys, upright and lying; a
        coder's whole application made with taps, text as a device's keyboard inserts it and
        the page's keys only, downloaded as the native run writes it."""
        name, expected = self.NativeApplication("coder")
        steps = [json.loads(line) for line in self.Reference("steps", "coder").splitlines()]
        with self.Browser(PHONE_WIDTH, PHONE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5", phone=True)
            page.WaitForFrame(self.Frames("menu"))
            for width, height in ((PHONE_HEIGHT, PHONE_WIDTH), (PHONE_WIDTH, PHONE_HEIGHT)):
                page.Orient(width, height)
                time.sleep(0.3)
                frame, keys = page.Box("#frame"), page.Box("#keys")
                assert keys[2] > 0 and keys[3] > 0, "no keys on a touch screen"
                assert abs(frame[2] * 3 - frame[3] * 4) < 4, f"not 4:3: {frame}"
                assert frame[0] >= 0 and frame[1] >= 0 and frame[0] + frame[2] <= width + 0.5
                assert frame[1] + frame[3] <= keys[1] <= keys[1] + keys[3] <= height + 0.5, \
                    (frame, keys)
                assert frame[2] >= width - 1 or frame[3] >= height - keys[3] - 1, \
                    f"{frame} does not fill {width}x{height}"
            # Down and Enter on the menu are two taps on the coder's item, quick enough for a
            # double tap: nothing zooms.
            page.TapCell(40, 20)
            assert page.Eval("document.activeElement.id") == "typing", "no keyboard"
            page.TapCell(40, 20)
            assert page.Eval("visualViewport.scale") == 1
            start = next(i for i, step in enumerate(steps) if "wait" in step)
            for step in steps[start:]:
                if "wait" in step:
                    time.sleep(step["wait"] / 1000)
                elif "text" in step:
                    page.Insert(step["text"])
                elif step == {"key": 13}:
                    page.Insert("\n")  # a device keyboard's Enter
                else:
                    page.TapKey(SCREEN_KEYS[next(iter(step.items()))])
            browser.WaitFor("window.appgen.exitCode !== null", timeout=30)
            assert page.Eval("window.appgen.files") == [name], page.Eval("window.appgen.files")
            got = self.Downloaded(browser, name)
            assert got == expected, got.decode("cp437")

    @ChromiumOnly("Firefox has no phone emulation")
    @NotIn("WebKit", NO_PHONE_IN_WEBKIT)
    def TestPhoneKeyboardCloseUp(self):
        """On a 390x844 phone, with the device's keyboard up in the coder's handle field, the
        frame shows close up: cells at least 9 px wide, the cursor's cell in what is seen
        above the page's keys, also once typing has moved it; the whole frame when the
        keyboard goes."""
        cursor_cell = """(() => {
          const cell = Module._AppgenCursorCell(), r = document.getElementById('frame')
            .getBoundingClientRect(), w = r.width / 80, h = r.height / 25;
          return {cell: [r.left + (cell % 80) * w, r.top + Math.floor(cell / 80) * h, w, h],
                  seen: [visualViewport.width, visualViewport.height
                         - document.getElementById('keys').getBoundingClientRect().height]};
        })()"""
        keyboard_height = 330  # what a phone's keyboard takes of the screen
        with self.Browser(PHONE_WIDTH, PHONE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5", phone=True)
            page.WaitForFrame(self.Frames("menu"))
            page.TapCell(40, 20)  # the coder's item, and the keyboard comes up
            assert page.Eval("document.activeElement.id") == "typing", "no keyboard"
            page.TapCell(40, 20)
            browser.WaitFor("Module._AppgenCursorCell() >= 0", timeout=10)
            whole = page.Box("#frame")
            assert whole[2] <= PHONE_WIDTH, whole
            page.Orient(PHONE_WIDTH, PHONE_HEIGHT - keyboard_height)
            for text in ("", "Zed", "ward the sixth"):
                if text:
                    page.Insert(text)
                time.sleep(0.3)
                seen = page.Eval(cursor_cell)
                x, y, w, h = seen["cell"]
                assert w >= 9, f"cells {w:.1f} px wide with the keyboard up"
                assert 0 <= x and x + w <= seen["seen"][0] and 0 <= y and \
                    y + h <= seen["seen"][1], f"the cursor's cell is out of sight: {seen}"
            page.Orient(PHONE_WIDTH, PHONE_HEIGHT)
            time.sleep(0.3)
            assert page.Box("#frame") == whole, "not the whole frame once the keyboard went"

    @ChromiumOnly("Firefox has no phone emulation")
    @NotIn("WebKit", NO_PHONE_IN_WEBKIT)
    def TestTapNearAField(self):
        """On a phone a tap that misses every field selects the one nearest within a
        thumb's reach; one out of reach of all of them leaves the focus where it is."""
        long_field = (4, 17)  # the coder's effects, the row under a blank one
        with self.Browser(PHONE_WIDTH, PHONE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5", phone=True)
            page.WaitForFrame(self.Frames("menu"))
            page.TapCell(40, 20)
            page.TapCell(40, 20)
            browser.WaitFor("Module._AppgenCursorCell() >= 0", timeout=10)
            handle = page.Eval("Module._AppgenCursorCell()")
            page.TapCell(20, 23)  # rows below every field
            assert page.Eval("Module._AppgenCursorCell()") == handle
            page.TapCell(20, 16)  # on the blank row, just above the long field
            at = page.Eval("Module._AppgenCursorCell()")
            assert at == (long_field[1] - 1) * 80 + long_field[0] - 1, divmod(at, 80)

    @ChromiumOnly("Firefox has no emulated slow link")
    @NotIn("WebKit", "MiniBrowser has no emulated slow link")
    def TestSlowLink(self):
        """On a phone's slow link the page shows the frame the program starts with (black,
        the cursor in its corner) within half a second of its first bytes, long before the
        rest has arrived, and the program takes over from it."""
        with GzipServer(self.page_path) as server, self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            browser.SetViewport(PAGE_WIDTH, PAGE_HEIGHT)
            browser.Call("Network.enable")
            browser.Call("Network.emulateNetworkConditions", offline=False, **SLOW_LINK)
            browser.Open(server.url + "?midas=-s5")
            deadline = time.monotonic() + 20
            seen = None
            while time.monotonic() < deadline:
                seen = browser.Evaluate(LOADING_PAGE)
                if seen and seen["sinceFirstBytes"] >= FIRST_LOOK_MS:
                    break
                time.sleep(0.02)
            assert seen and seen["sinceFirstBytes"] >= FIRST_LOOK_MS, seen
            assert seen["state"] == "loading", f"all of the page came at once: {seen}"
            assert seen["firstPaint"] is not None and seen["firstPaint"] <= FIRST_LOOK_MS, seen
            frame, cursor = seen["frame"], seen["cursor"]
            assert frame and cursor, f"no frame or no cursor: {seen}"
            assert abs(frame[2] - PAGE_WIDTH) < 1 and abs(frame[3] - PAGE_HEIGHT) < 1, seen
            # The cursor's place on the program's first frame: scan lines 13 and 14 of the
            # first cell, 9 pixels of 720 wide.
            expected = [frame[0], frame[1] + frame[3] * 13 / 400, frame[2] * 9 / 720,
                        frame[3] * 2 / 400]
            assert all(abs(a - b) < 0.5 for a, b in zip(cursor, expected)), (cursor, expected)
            browser.WaitFor("window.appgen && window.appgen.firstFrameMs", timeout=30)
            Page.Opened(browser).WaitForFrame(self.Frames("menu"), timeout=30)
            assert browser.Evaluate(LOADING_PAGE)["cursor"] is None, "the page's cursor stays"

    @NotIn("Firefox", NO_SOUND_CARD)
    def TestMusicPlays(self):
        """The music is rendered into the page's audio output while the menu is up."""
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser)
            page.WaitForFrame(self.Frames("menu"))
            blocks, audible = page.Eval("[Module._AppgenAudioBlocks(), Module._AppgenAudibleBlocks()]")
            time.sleep(1.5)
            blocks2, audible2 = page.Eval("[Module._AppgenAudioBlocks(), Module._AppgenAudibleBlocks()]")
            assert blocks2 > blocks, "the audio output is not called"
            assert audible2 > audible, "the audio output gets only silence"

    def TestSilentDevice(self):
        """?midas=-s5 picks No Sound: the run goes on with nothing heard (No Sound opens no
        output at all, so no block may carry sound)."""
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            time.sleep(1.5)
            blocks, audible = page.Eval("[Module._AppgenAudioBlocks(), Module._AppgenAudibleBlocks()]")
            assert audible == 0, (blocks, audible)

    @NotIn("Firefox", NO_SOUND_CARD)
    def TestFirstKeyWakesTheAudioAndEscapeEnds(self):
        """Where audio waits for a gesture, the first key starts it and still reaches the
        program; Esc on the menu then ends the run, and the blank last screen stays."""
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT, autoplay=False) as browser:
            page = self.Open(browser)
            page.WaitForFrame(self.Frames("menu"))
            assert page.Eval("Module.SDL2.audioContext.state") == "suspended"
            assert page.Eval("Module._AppgenAudioBlocks()") == 0
            page.Step({"scan": 80})
            page.WaitForFrame(self.Frames("menu-down"), timeout=5)
            browser.WaitFor("Module._AppgenAudibleBlocks() > 0", timeout=5)
            page.Step({"key": 27})
            browser.WaitFor("window.appgen.exitCode !== null", timeout=20)
            assert page.Eval("window.appgen.exitCode") == 0
            page.WaitForFrame(self.Frames("escape"), timeout=5)
            time.sleep(1)
            page.WaitForFrame(self.Frames("escape"), timeout=1)
            assert page.Eval("[window.appgen.files, document.getElementById('again').hidden]") == [[], True]

    @ChromiumOnly("the accessibility tree is read through Chromium's DevTools protocol")
    def TestScreenReader(self):
        """A screen reader's view of the page: the menu's items and the focused one, the
        form's question when the focus comes to it, what is typed echoed and on the screen's
        rows, and the error line as an alert."""
        steps = [json.loads(line) for line in self.Reference("steps", "io-error").splitlines()]
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            browser.Call("Accessibility.enable")

            def Texts(region):
                return [text.replace("\u200b", "") for text, around in AccessibleTexts(browser)
                        if region in around]

            rows = Texts("document")
            for item in ("Artist Application", "Coder Application", "Composer Application",
                         "Courier Application"):
                assert item in rows, rows
            assert Texts("live:polite") == ["Artist Application"], Texts("live:polite")
            page.Step({"scan": 80})
            assert Texts("live:polite") == ["Coder Application"], Texts("live:polite")
            page.Step({"scan": 72})
            for step in steps[:3]:  # Enter, a wait, "Zed"
                page.Step(step)
                if step.get("key") == 13:
                    browser.WaitFor("document.getElementById('said').textContent === 'Handle?'")
            assert Texts("live:assertive") == ["d"], Texts("live:assertive")
            assert any("Zed" in row for row in Texts("document")), Texts("document")
            page.Step({"key": 8})
            assert Texts("live:assertive") == ["d"], "Backspace does not say what it took"
            page.Step({"text": "d"})
            assert steps[3] == {"key": 9}, steps[3]
            page.Step(steps[3])
            assert Texts("live:polite") == ["Abbrevat.?"], Texts("live:polite")
            for step in steps[4:]:
                page.Step(step)
                if step.get("scan") == ALT_S:
                    break
            browser.WaitFor("document.getElementById('alert').textContent !== ''")
            alert = Texts("alert")
            assert len(alert) == 1 and alert[0].startswith("I/O error "), alert
            assert any(row.startswith("I/O error ") for row in Texts("document"))

    def TestIoErrorLine(self):
        """A name no file can have: the error line, the free text again after a key, and a
        run given up ends with the native run's number and last screen."""
        steps = [json.loads(line) for line in self.Reference("steps", "io-error").splitlines()]
        expected = self.Frames("io-error")
        with self.Browser(PAGE_WIDTH, PAGE_HEIGHT) as browser:
            page = self.Open(browser, "?midas=-s5")
            page.WaitForFrame(self.Frames("menu"))
            for step in steps:
                page.Step(step)
            browser.WaitFor("window.appgen.exitCode !== null", timeout=20)
            assert str(page.Eval("window.appgen.exitCode")) == self.exit_codes["io-error"]
            page.WaitForFrame(expected, timeout=5)
            assert page.Eval("window.appgen.files") == []


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    wanted = sys.argv[3:]
    names = {browser.name for browser, _ in BROWSERS}
    only = {name for name in wanted if name in names}
    wanted = [name for name in wanted if name not in names]
    tests = [name for name in dir(Suite) if name.startswith("Test")]
    if wanted:
        tests = [name for name in tests if name[4:] in wanted]
    passed = failed = ran = 0
    for browser, find in BROWSERS:
        if only and browser.name not in only:
            continue
        if not find():
            print(f"page_test: no {browser.name}; its tests skipped", flush=True)
            continue
        ran += 1
        suite = Suite(sys.argv[1], sys.argv[2], browser)
        for name in tests:
            test = getattr(Suite, name)
            why = getattr(test, "skipped_in", {}).get(browser.name)
            if not why and browser is not cdp.Browser:
                why = getattr(test, "only_chromium", None)
            if why:
                print(f"[  SKIPPED ] {name[4:]} in {browser.name}: {why}", flush=True)
                continue
            started = time.monotonic()
            try:
                getattr(suite, name)()
                passed += 1
                print(f"[  PASSED  ] {name[4:]} in {browser.name} "
                      f"({time.monotonic() - started:.1f} s)", flush=True)
            except Exception:
                failed += 1
                print(f"[  FAILED  ] {name[4:]} in {browser.name}", flush=True)
                traceback.print_exc()
    if not ran:
        print("page_test: no browser; skipped")
        sys.exit(77)
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
