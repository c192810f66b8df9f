#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The program's window under a headless Wayland compositor, with and without an X server
beside it: the window opens, or the program says in one line why it cannot and exits 1; it
never dies of a signal.

  wayland_e2e.py APPGEN GROUP [unittest options]

Groups: WaylandWithoutSeat (weston's headless back-end, which offers no seat),
WaylandWithSeat (sway with wlroots' headless back-end). Each compositor runs in a runtime
directory of its own and is ended by its process id. sway, like every wlroots compositor,
will not run as root: as root it runs as the user nobody. Skipped (exit 77) where the
compositor, Xvfb or xdotool is not installed, or sway has no user to run as.
"""

import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import window_e2e
from waiting import wait_for

BINARY = None
TIMEOUT = 20.0
# Long enough for a window to open and for a failing start to have failed.
OPEN_TIMEOUT = 10.0
SOCKET = "wayland-appgen"


def unprivileged_user():
    """The user sway runs as: ourselves, or nobody when we are root; None when none."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam("nobody")
    except KeyError:
        return None


class Compositor:
    """A headless compositor in a runtime directory of its own."""

    def __init__(self, kind):
        self.directory = tempfile.mkdtemp(prefix="appgen-wayland-")
        os.chmod(self.directory, 0o755)
        self.runtime = os.path.join(self.directory, "run")
        os.mkdir(self.runtime, 0o700)
        self.log = os.path.join(self.directory, "compositor.log")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
               "HOME": self.directory}
        if kind == "weston":
            argv = ["weston", "--backend=headless-backend.so", "--socket=" + SOCKET,
                    "--idle-time=0", "--no-config"]
            user = None
        else:
            config = os.path.join(self.directory, "sway.config")
            with open(config, "w") as f:
                f.write("output HEADLESS-1 resolution 1280x1024\n")
            os.chmod(config, 0o644)
            env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
            argv = ["sway", "-c", config]
            user = unprivileged_user()
            if user is not None:
                os.chown(self.runtime, user.pw_uid, user.pw_gid)
                os.chown(self.directory, user.pw_uid, user.pw_gid)
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, cwd=self.directory,
                                            user=user.pw_uid if user else None,
                                            group=user.pw_gid if user else None)
        self.user = user
        # sway names its socket itself.
        wait_for(lambda: self.socket_name() or self.process.poll() is not None,
                 "the compositor's socket", TIMEOUT)
        self.socket = self.socket_name()
        if not self.socket:
            with open(self.log, errors="replace") as f:
                raise RuntimeError("the compositor did not start: " + f.read()[-600:])

    def socket_name(self):
        names = [n for n in os.listdir(self.runtime)
                 if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if names else None

    def environment(self):
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket}

    def sway_tree(self):
        sockets = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        if not sockets:
            return ""
        return subprocess.run(["swaymsg", "-s", os.path.join(self.runtime, sockets[0]), "-t",
                               "get_tree"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True, user=self.user.pw_uid if self.user else None).stdout

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.directory, ignore_errors=True)


class WaylandTestCase(unittest.TestCase):
    compositor = None
    needs = ()

    def setUp(self):
        missing = [p for p in self.needs if shutil.which(p) is None]
        if missing:
            self.skipTest("not installed: " + ", ".join(missing))
        self.server = Compositor(self.compositor)
        self.addCleanup(self.server.close)
        self.workdir = tempfile.mkdtemp(prefix="appgen-wayland-work-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def run_program(self, driver, display=None):
        """Starts the program in its window, SDL_VIDEODRIVER set to driver (None: unset)."""
        env = dict(os.environ, APPGEN_DISPLAY="window", SDL_AUDIODRIVER="dummy",
                   **self.server.environment())
        for name in ("DISPLAY", "SDL_VIDEODRIVER", "MIDAS", "BLASTER"):
            env.pop(name, None)
        if driver is not None:
            env["SDL_VIDEODRIVER"] = driver
        if display is not None:
            env["DISPLAY"] = display
        program = subprocess.Popen([BINARY], env=env, cwd=self.workdir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(self.end, program)
        return program

    @staticmethod
    def end(program):
        if program.poll() is None:
            program.kill()
        program.communicate()

    def assertRefusedInOneLine(self, program, why):
        try:
            _, err = program.communicate(timeout=OPEN_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the program neither opened a window nor ended")
        lines = err.decode(errors="replace").splitlines()
        ours = [line for line in lines if line.startswith("appgen:")]
        self.assertEqual(program.returncode, 1, lines)
        self.assertEqual(len(ours), 1, lines)
        self.assertIn(why, ours[0])

    def assertStillRunning(self, program):
        if program.poll() is not None:
            self.fail("the program ended (%d): %s" % (program.returncode,
                                                      program.communicate()[1][-400:]))

    def assertEndsBySignal(self, program):
        program.send_signal(signal.SIGTERM)
        program.communicate(timeout=TIMEOUT)
        self.assertEqual(program.returncode, -signal.SIGTERM)


class WaylandWithoutSeat(WaylandTestCase):
    """weston's headless back-end has no input devices, so it offers no wl_seat, which SDL
    2.26's wayland driver takes for granted."""

    compositor = "weston"
    needs = ("weston", "Xvfb", "xdotool")

    def test_only_wayland_there_one_line_and_exit_1(self):
        cases = [("wayland", "the Wayland compositor offers no seat"),
                 ("wayland,x11", "x11 not available"),
                 (None, "no display")]
        for driver, why in cases:
            with self.subTest(driver=driver):
                self.assertRefusedInOneLine(self.run_program(driver), why)

    def test_with_x_beside_it_the_window_opens_there(self):
        for driver in (None, "wayland,x11"):
            with self.subTest(driver=driver):
                # A server each: an X server resets once its last client has gone, and
                # refuses connections meanwhile.
                server, display = window_e2e.start_server()
                self.addCleanup(server.wait)
                self.addCleanup(server.terminate)
                program = self.run_program(driver, display)
                env = dict(os.environ, DISPLAY=display)
                wait_for(lambda: subprocess.run(
                    ["xdotool", "search", "--class", "appgen"], env=env,
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.strip()
                    or program.poll() is not None, "the window on X", OPEN_TIMEOUT)
                self.assertStillRunning(program)
                self.assertEndsBySignal(program)


class WaylandWithSeat(WaylandTestCase):
    compositor = "sway"
    needs = ("sway", "swaymsg")

    def setUp(self):
        if os.geteuid() == 0 and unprivileged_user() is None:
            self.skipTest("sway will not run as root, and there is no user nobody")
        super().setUp()

    def test_the_window_opens_on_wayland(self):
        for driver in ("wayland", None):
            with self.subTest(driver=driver):
                program = self.run_program(driver)
                wait_for(lambda: '"app_id": "appgen"' in self.server.sway_tree()
                         or program.poll() is not None, "the window on sway", OPEN_TIMEOUT)
                self.assertStillRunning(program)
                self.assertEndsBySignal(program)
                wait_for(lambda: '"app_id": "appgen"' not in self.server.sway_tree(),
                         "the window to go", TIMEOUT)


def main():
    global BINARY
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    BINARY = os.path.abspath(sys.argv[1])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    result = program.result
    if result.testsRun and len(result.skipped) == result.testsRun:
        return 77
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
