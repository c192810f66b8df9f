# SPDX-License-Identifier: GPL-2.0-or-later
"""WebKit, the engine of Safari: Debian's WebKitGTK MiniBrowser driven by WebKitWebDriver over
classic WebDriver (HTTP and JSON, spoken here with the standard library only), on a private
X server of its own. The same calls as cdp.Browser where the page's tests need them."""
import json
import os
import queue
import shutil
import socket
import subprocess
import threading
import time
import urllib.error
import urllib.request

from browser_base import BrowserBase, WebDriverInput

MINI_BROWSER_DIRS = ("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1",
                     "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1", "/usr/libexec/webkit2gtk-4.1")
START_TIMEOUT_S = 30
SCREEN = "1600x1200x24"  # room for the largest window the tests ask for
# The driver's error for a script result it lost, and how often a read is asked for then.
UNPARSED_RESULT = "Could not parse script result"
UNPARSED_RESULT_TRIES = 3


def FindMiniBrowser():
    for where in MINI_BROWSER_DIRS:
        path = os.path.join(where, "MiniBrowser")
        if os.access(path, os.X_OK):
            return path
    return None


def FindWebKit():
    """MiniBrowser when WebKitWebDriver and an X server to show it on are there too."""
    if shutil.which("WebKitWebDriver") and shutil.which("Xvfb"):
        return FindMiniBrowser()
    return None


def FreePort():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Browser(BrowserBase, WebDriverInput):
    """One MiniBrowser with a fresh profile and one window, on its own X server; closed on
    exit, every process by its id."""

    name = "WebKit"
    # MiniBrowser under automation shows no leave-page question: a reload goes ahead.
    asks_before_leaving = False
    NO_LEAVE_QUESTION = "MiniBrowser under automation leaves a page without its leave-page question"

    def __init__(self, width=800, height=600, autoplay=True):
        self._NewProfile("appgen-webkit-")
        self._events = queue.Queue()  # no events: a prompt is asked about, not told
        self.xvfb = self.driver = None
        self.session = None
        try:
            self._Start(width, height, autoplay)
        except Exception:
            self.Close()
            raise

    def _Start(self, width, height, autoplay):
        # The X server picks a free display and says which.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = b""
        while not display.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            display += chunk
        os.close(read_end)
        # Downloads land in the profile's folder: the home and its download directory are
        # the profile's.
        config = os.path.join(self.profile, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as out:
            out.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')
        env = dict(os.environ, DISPLAY=":" + display.decode().strip(), HOME=self.profile,
                   XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(self.profile, "data"),
                   XDG_CACHE_HOME=os.path.join(self.profile, "cache"), NO_AT_BRIDGE="1")
        self.port = FreePort()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + START_TIMEOUT_S
        while True:
            try:
                self._Http("GET", "/status")
                break
            except OSError:
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    raise RuntimeError("WebKitWebDriver did not start")
                time.sleep(0.1)
        reply = self._Http("POST", "/session", {"capabilities": {"alwaysMatch": {
            "unhandledPromptBehavior": "ignore",
            "webkitgtk:browserOptions": {"binary": FindMiniBrowser(), "args": [
                "--automation", "--autoplay-policy=" + ("allow" if autoplay else "deny")]}}}})
        self.session = reply["sessionId"]
        self.SetViewport(width, height)

    def _Http(self, method, path, body=None, timeout=60):
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}{path}", method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return json.load(reply).get("value")
        except urllib.error.HTTPError as error:
            value = json.load(error).get("value", {})
            raise RuntimeError(f"{method} {path}: {value.get('error')}: {value.get('message')}")

    def _Call(self, method, path, body=None, timeout=60):
        return self._Http(method, f"/session/{self.session}{path}", body, timeout)

    def Evaluate(self, expression, again=True):
        # The value comes back through JSON, as CDP's returnByValue gives it; the expression
        # is evaluated as the page's own script would be, promises awaited.
        script = ("const done = arguments[arguments.length - 1];"
                  "Promise.resolve().then(() => (0, eval)(arguments[0]))"
                  ".then((v) => done({value: JSON.stringify(v)}),"
                  " (e) => done({error: String(e)}));")
        tries = UNPARSED_RESULT_TRIES if again else 1
        for attempt in range(tries):
            try:
                reply = self._Call("POST", "/execute/async",
                                   {"script": script, "args": [expression]})
                break
            except RuntimeError as error:
                # WebKitWebDriver can lose a result it was handed (seen once in a whole
                # make test, on a busy machine); asking again gets it.
                if UNPARSED_RESULT not in str(error) or attempt + 1 == tries:
                    raise
        if reply is None:
            return None
        if "error" in reply:
            raise RuntimeError(f"{expression}: {reply['error']}")
        value = reply.get("value")
        return None if value is None else json.loads(value)

    def Open(self, url):
        # Not waited for: the page is waited on by what it shows.
        threading.Thread(target=self._Navigate, args=(url,), daemon=True).start()

    def _Navigate(self, url):
        try:
            self._Call("POST", "/url", {"url": url}, timeout=120)
        except (RuntimeError, OSError):
            pass

    def Reload(self):
        """A reload that asks the page first, as F5 does. (WebDriver's own refresh does not
        ask.)"""
        self.Evaluate("setTimeout(() => location.reload(), 0)", again=False)

    def SetViewport(self, width, height):
        """The window made as large as gives the page width x height."""
        self._Call("POST", "/window/rect", {"width": width, "height": height})
        inner = self.Evaluate("[innerWidth, innerHeight]")
        if inner and inner != [width, height]:
            self._Call("POST", "/window/rect", {"width": 2 * width - inner[0],
                                                "height": 2 * height - inner[1]})

    def _Actions(self, source):
        self._Call("POST", "/actions", {"actions": [source]})

    def WaitForLeavePrompt(self, timeout=5):
        """Whether the browser's leave-page question comes up within the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                self._Call("GET", "/alert/text", timeout=5)
                return True
            except RuntimeError:
                time.sleep(0.05)
        return False

    def DismissLeavePrompt(self):
        """Stays on the page the leave-page question is asked about."""
        self._Call("POST", "/alert/dismiss", {})

    def AcceptLeavePrompt(self):
        """Leaves the page the leave-page question is asked about."""
        self._Call("POST", "/alert/accept", {})

    def Close(self):
        if self.session:
            try:
                self._Call("DELETE", "", timeout=10)
            except (RuntimeError, OSError):
                pass
        for process in (self.driver, self.xvfb):
            if process is None:
                continue
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
