# SPDX-License-Identifier: GPL-2.0-or-later
"""Debian's Firefox ESR, headless, driven over WebDriver BiDi, which it speaks by itself: a
WebSocket on a local port, spoken here with the standard library only. The same calls as
cdp.Browser where the page's tests and benchmark need them."""
import base64
import json
import os
import queue
import shutil
import socket
import struct
import subprocess
import threading
import time

from browser_base import BrowserBase, WebDriverInput


def FindFirefox():
    for name in ("firefox-esr", "firefox"):
        path = shutil.which(name)
        if path:
            return path
    return None


# A profile for a machine nobody sits at: no first-run pages, no updates, no reports, no
# network of its own; downloads go to one directory without a question; nothing is heard.
PREFERENCES = {
    "app.normandy.enabled": False,
    "app.update.auto": False,
    "app.update.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.folderList": 2,
    "browser.download.manager.showWhenStarting": False,
    "browser.download.start_downloads_in_tmp_dir": False,
    "browser.download.useDownloadDir": True,
    "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream",
    "browser.newtabpage.enabled": False,
    "browser.region.update.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.tabs.warnOnClose": False,
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "extensions.update.enabled": False,
    "media.volume_scale": "0.0",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/",
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "toolkit.telemetry.unified": False,
}
# Autoplay: 0 lets a page play at once, 1 waits for a gesture (Firefox's own default).
AUTOPLAY_ALLOWED, AUTOPLAY_BLOCKED = 0, 1
START_TIMEOUT_S = 30


class WebSocket:
    """A client's end of a WebSocket (RFC 6455): text messages, no extensions."""

    def __init__(self, host, port, path):
        self.sock = socket.create_connection((host, port), timeout=START_TIMEOUT_S)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the browser closed the connection")
            reply += chunk
        head, self.buffer = reply.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(head.decode(errors="replace"))
        self.sock.settimeout(None)
        self.lock = threading.Lock()

    def _Frame(self, opcode, payload):
        size = len(payload)
        if size < 126:
            head = struct.pack("!BB", 0x80 | opcode, 0x80 | size)
        elif size < 65536:
            head = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, size)
        else:
            head = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, size)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        with self.lock:
            self.sock.sendall(head + mask + masked)

    def Send(self, text):
        self._Frame(0x1, text.encode())

    def _Exactly(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def Receive(self):
        """The next whole text message; None once the browser has closed."""
        message = b""
        try:
            while True:
                first, second = self._Exactly(2)
                opcode, size = first & 0x0F, second & 0x7F
                if size == 126:
                    size = struct.unpack("!H", self._Exactly(2))[0]
                elif size == 127:
                    size = struct.unpack("!Q", self._Exactly(8))[0]
                payload = self._Exactly(size)  # a server never masks
                if opcode == 0x8:
                    return None
                if opcode == 0x9:
                    self._Frame(0xA, payload)
                    continue
                if opcode in (0x0, 0x1, 0x2):
                    message += payload
                    if first & 0x80:
                        return message.decode()
        except (ConnectionError, OSError):
            return None

    def Close(self):
        try:
            self._Frame(0x8, b"")
        except OSError:
            pass
        self.sock.close()


class Browser(BrowserBase, WebDriverInput):
    """One headless Firefox with a fresh profile and one tab, closed on exit."""

    name = "Firefox"

    def __init__(self, width=800, height=600, autoplay=True):
        self._NewProfile("appgen-firefox-")
        preferences = dict(PREFERENCES, **{
            "browser.download.dir": self.downloads,
            "media.autoplay.default": AUTOPLAY_ALLOWED if autoplay else AUTOPLAY_BLOCKED,
            "media.autoplay.blocking_policy": 0, "media.autoplay.block-webaudio": not autoplay})
        with open(os.path.join(self.profile, "user.js"), "w") as out:
            for name, value in preferences.items():
                out.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        env = dict(os.environ, MOZ_HEADLESS_WIDTH=str(width), MOZ_HEADLESS_HEIGHT=str(height),
                   MOZ_CRASHREPORTER_DISABLE="1")
        self.process = subprocess.Popen(
            [FindFirefox(), "--headless", "--no-remote", "--profile", self.profile,
             "--remote-debugging-port=0", "about:blank"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            self._Connect()
        except Exception:
            self.Close()
            raise

    def _Connect(self):
        # Port 0: Firefox picks a free one and writes it into the profile.
        where = os.path.join(self.profile, "WebDriverBiDiServer.json")
        deadline = time.monotonic() + START_TIMEOUT_S
        while True:
            try:
                with open(where) as f:
                    port = json.load(f)["ws_port"]
                self.socket = WebSocket("127.0.0.1", port, "/session")
                break
            except (OSError, ValueError, KeyError):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise RuntimeError("Firefox did not start its WebDriver BiDi server")
                time.sleep(0.1)
        self._next_id = 0
        self._replies = {}
        self._events = queue.Queue()
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._Read, daemon=True)
        self._reader.start()
        self.Send("session.new", capabilities={"alwaysMatch": {"unhandledPromptBehavior": {
            "beforeUnload": "ignore", "default": "ignore"}}})
        self.context = self.Send("browsingContext.getTree")["contexts"][0]["context"]
        self.Send("session.subscribe", events=["browsingContext.userPromptOpened"])

    def _Read(self):
        while True:
            message = self.socket.Receive()
            if message is None:
                break
            data = json.loads(message)
            if data.get("type") in ("success", "error") and "id" in data:
                with self._lock:
                    slot = self._replies.get(data["id"])
                if slot is not None:
                    slot.put(data)
            elif data.get("type") == "event":
                self._events.put(data)

    def _Post(self, method, slot=None, **params):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
            if slot is not None:
                self._replies[ident] = slot
        self.socket.Send(json.dumps({"id": ident, "method": method, "params": params}))
        return ident

    def Send(self, method, timeout=30, **params):
        slot = queue.Queue()
        ident = self._Post(method, slot, **params)
        try:
            reply = slot.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"{method}: no answer in {timeout} s")
        finally:
            with self._lock:
                del self._replies[ident]
        if reply["type"] == "error":
            raise RuntimeError(f"{method}: {reply.get('error')}: {reply.get('message')}")
        return reply.get("result", {})

    def Evaluate(self, expression):
        # The value comes back through JSON, as CDP's returnByValue gives it.
        wrapped = f"(async () => JSON.stringify(await ({expression})))()"
        reply = self.Send("script.evaluate", expression=wrapped, awaitPromise=True,
                          target={"context": self.context}, userActivation=False)
        if reply.get("type") == "exception":
            raise RuntimeError(f"{expression}: {reply['exceptionDetails'].get('text')}")
        result = reply["result"]
        return json.loads(result["value"]) if result.get("type") == "string" else None

    def Open(self, url):
        self.Send("browsingContext.navigate", context=self.context, url=url, wait="none")

    def Reload(self):
        """As F5 does: the browser's own reload, which asks the page first. (A reload the
        page's script asks for is not done any more once a leave-page question was
        answered with Stay.)"""
        # Its answer comes only once the question, if any, is answered: not waited for.
        self._Post("browsingContext.reload", context=self.context, wait="none")

    def SetViewport(self, width, height):
        self.Send("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height}, devicePixelRatio=1)

    def _Actions(self, source):
        self.Send("input.performActions", context=self.context, actions=[source])

    def WaitForLeavePrompt(self, timeout=5):
        """Whether the browser's leave-page question comes up within the timeout."""
        prompt = self.WaitForEvent("browsingContext.userPromptOpened", timeout)
        return bool(prompt) and prompt["params"]["type"] == "beforeunload"

    def DismissLeavePrompt(self):
        """Stays on the page the leave-page question is asked about."""
        self.Send("browsingContext.handleUserPrompt", context=self.context, accept=False)

    def AcceptLeavePrompt(self):
        """Leaves the page the leave-page question is asked about."""
        self.Send("browsingContext.handleUserPrompt", context=self.context, accept=True)

    def Close(self):
        socket_ = getattr(self, "socket", None)
        if socket_ is not None:
            try:
                self.Send("browser.close", timeout=5)
            except Exception:
                pass
            socket_.Close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
