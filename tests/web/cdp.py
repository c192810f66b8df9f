# SPDX-License-Identifier: GPL-2.0-or-later
"""Debian's Chromium, headless, driven over its DevTools protocol through a pipe: no extra
package, no port. Used by the page's tests and its benchmark."""
import base64
import json
import os
import queue
import shutil
import subprocess
import threading
import time

from browser_base import BrowserBase


def FindChromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser(BrowserBase):
    """One headless browser with a fresh profile and one page, closed on exit."""

    name = "Chromium"

    def __init__(self, width=800, height=600, autoplay=True):
        self._NewProfile("appgen-chromium-")
        args = [FindChromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--mute-audio", f"--user-data-dir={self.profile}",
                f"--window-size={width},{height}", "--remote-debugging-pipe", "about:blank"]
        if autoplay:
            args.insert(1, "--autoplay-policy=no-user-gesture-required")
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def Pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(args, preexec_fn=Pipes, pass_fds=(3, 4),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._replies = {}
        self._events = queue.Queue()
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._Read, daemon=True)
        self._reader.start()
        targets = self.Send("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.Send("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]
        self.Send("Browser.setDownloadBehavior", behavior="allow", downloadPath=self.downloads,
                  eventsEnabled=True)
        for domain in ("Page", "Runtime"):
            self.Call(f"{domain}.enable")

    def _Read(self):
        buffer = b""
        while True:
            chunk = os.read(self._from_browser, 65536)
            if not chunk:
                break
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                data = json.loads(message)
                if "id" in data:
                    with self._lock:
                        slot = self._replies.get(data["id"])
                    if slot is not None:
                        slot.put(data)
                else:
                    self._events.put(data)

    def Send(self, method, session=None, timeout=30, **params):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
            slot = queue.Queue()
            self._replies[ident] = slot
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        try:
            reply = slot.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"{method}: no answer in {timeout} s")
        finally:
            with self._lock:
                del self._replies[ident]
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def Call(self, method, **params):
        """A command to the page."""
        return self.Send(method, session=self.session, **params)

    def Evaluate(self, expression):
        result = self.Call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def Open(self, url):
        self.Call("Page.navigate", url=url)

    def Reload(self):
        """A reload that asks the page first, as F5 does; answered at once, whatever the
        page asks."""
        self.Evaluate("setTimeout(() => location.reload(), 0)")

    def SetViewport(self, width, height):
        self.Call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)

    def WaitForLeavePrompt(self, timeout=5):
        """Whether the browser's leave-page question comes up within the timeout."""
        dialog = self.WaitForEvent("Page.javascriptDialogOpening", timeout)
        return bool(dialog) and dialog["params"]["type"] == "beforeunload"

    def DismissLeavePrompt(self):
        """Stays on the page the leave-page question is asked about."""
        self.Call("Page.handleJavaScriptDialog", accept=False)

    def AcceptLeavePrompt(self):
        """Leaves the page the leave-page question is asked about."""
        self.Call("Page.handleJavaScriptDialog", accept=True)

    def KeyDown(self, key, code, keyCode, text=None, modifiers=0):
        params = dict(type="keyDown" if text else "rawKeyDown", key=key, code=code,
                      windowsVirtualKeyCode=keyCode, nativeVirtualKeyCode=keyCode,
                      modifiers=modifiers)
        if text:
            params.update(text=text, unmodifiedText=text)
        self.Call("Input.dispatchKeyEvent", **params)

    def KeyUp(self, key, code, keyCode, modifiers=0):
        self.Call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=keyCode, nativeVirtualKeyCode=keyCode,
                  modifiers=modifiers)

    def DeadKey(self, code="BracketLeft", keyCode=186):
        """A dead key of a layout that has them: a key down and up that types nothing."""
        self.KeyDown("Dead", code, keyCode)
        self.KeyUp("Dead", code, keyCode)

    def Compose(self, composing, composed):
        """An input method in what has the focus: composing shown, then composed committed."""
        self.Call("Input.imeSetComposition", text=composing, selectionStart=len(composing),
                  selectionEnd=len(composing))
        self.Call("Input.insertText", text=composed)

    def Mouse(self, kind, x, y, button="none", clicks=0):
        self.Call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                  clickCount=clicks)

    def Screenshot(self, path):
        data = self.Call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def Close(self):
        try:
            self.Send("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        shutil.rmtree(self.profile, ignore_errors=True)
