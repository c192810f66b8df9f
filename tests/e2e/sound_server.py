# SPDX-License-Identifier: GPL-2.0-or-later
"""A private sound server for one test, as a desktop runs one, and a recorder of its sink.

PrivateSoundServer starts, in a temporary runtime directory of its own (XDG_RUNTIME_DIR,
HOME), a session D-Bus and either PipeWire with its PulseAudio service (and, unless told
not to, its session manager) or a plain PulseAudio daemon; then one null sink, the default.
Every process it started is ended by its process id when it closes. `environment` is what a
client needs to reach it and nothing else.

SinkRecorder records the sink's monitor as 44.1 kHz stereo 16-bit samples, with the wall
time at which each piece arrived, and keeps the sink running with a silent stream of its
own so that the recording has no holes while nothing else plays.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from waiting import wait_for

SINK = "appgen_test"
RATE = 44100
CHANNELS = 2
FRAME_BYTES = 4
START_TIMEOUT = 10.0
# Small pieces: the arrival times say when the samples were played, give or take one.
RECORD_LATENCY_MS = 20

PIPEWIRE_PROGRAMS = ["pipewire", "pipewire-pulse", "dbus-daemon", "pactl", "parecord", "pacat"]
PULSEAUDIO_PROGRAMS = ["pulseaudio", "pactl", "parecord", "pacat"]


def missing_programs(kind):
    needed = PULSEAUDIO_PROGRAMS if kind == "pulseaudio" else PIPEWIRE_PROGRAMS
    if kind == "pipewire":
        needed = needed + ["wireplumber"]
    return [p for p in needed if shutil.which(p) is None]


class PrivateSoundServer:
    """kind: "pipewire", "pipewire-without-session-manager" or "pulseaudio"."""

    def __init__(self, kind):
        self.kind = kind
        self.processes = []
        self.directory = tempfile.mkdtemp(prefix="appgen-sound-")
        runtime = os.path.join(self.directory, "run")
        os.mkdir(runtime, 0o700)
        self.runtime = runtime
        self.environment = {
            "XDG_RUNTIME_DIR": runtime,
            "HOME": self.directory,
            "XDG_CONFIG_HOME": os.path.join(self.directory, "config"),
            "XDG_STATE_HOME": os.path.join(self.directory, "state"),
            "XDG_DATA_HOME": os.path.join(self.directory, "data"),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "bus"),
            # Nothing of the machine's own servers.
            "PULSE_SERVER": None, "PULSE_RUNTIME_PATH": None, "PIPEWIRE_REMOTE": None,
            "PIPEWIRE_RUNTIME_DIR": None, "DISPLAY": None, "WAYLAND_DISPLAY": None,
        }
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def client_environment(self, extra=None):
        env = dict(os.environ)
        for k, v in list(self.environment.items()) + list((extra or {}).items()):
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def _spawn(self, argv, name):
        log = open(os.path.join(self.directory, name + ".log"), "wb")
        process = subprocess.Popen(argv, env=self.client_environment(), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, cwd=self.directory)
        log.close()
        self.processes.append(process)
        return process

    def _wait_socket(self, path, what):
        wait_for(lambda: os.path.exists(path) or any(p.poll() is not None
                                                      for p in self.processes),
                 what, START_TIMEOUT)
        if not os.path.exists(path):
            raise RuntimeError("%s did not start: %s" % (what, self.log_tail()))

    def _start(self):
        pulse_socket = os.path.join(self.runtime, "pulse", "native")
        if self.kind == "pulseaudio":
            script = os.path.join(self.directory, "default.pa")
            with open(script, "w") as f:
                f.write("load-module module-native-protocol-unix\n"
                        "load-module module-null-sink sink_name=%s\n"
                        "set-default-sink %s\n" % (SINK, SINK))
            self._spawn(["pulseaudio", "-n", "-F", script, "--daemonize=no",
                         "--exit-idle-time=-1", "--log-target=stderr"], "pulseaudio")
            self._wait_socket(pulse_socket, "pulseaudio")
        else:
            self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                         "--address=" + self.environment["DBUS_SESSION_BUS_ADDRESS"]], "dbus")
            self._wait_socket(os.path.join(self.runtime, "bus"), "the session D-Bus")
            self._spawn(["pipewire"], "pipewire")
            self._wait_socket(os.path.join(self.runtime, "pipewire-0"), "pipewire")
            if self.kind == "pipewire":
                self._spawn(["wireplumber"], "wireplumber")
            self._spawn(["pipewire-pulse"], "pipewire-pulse")
            self._wait_socket(pulse_socket, "pipewire-pulse")
        wait_for(lambda: self.pactl("info", check=False).returncode == 0, "the server to answer",
                 START_TIMEOUT)
        if self.kind != "pulseaudio":
            self.pactl("load-module", "module-null-sink", "sink_name=" + SINK)
            # Without a session manager there is no default to set (and no stream is linked).
            self.pactl("set-default-sink", SINK, check=self.kind == "pipewire")
        wait_for(lambda: SINK in self.pactl("list", "short", "sinks").stdout, "the null sink",
                 START_TIMEOUT)

    def pactl(self, *args, check=True):
        return subprocess.run(["pactl"] + list(args), env=self.client_environment(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              check=check, timeout=START_TIMEOUT)

    def playback_streams(self):
        return self.pactl("list", "short", "sink-inputs").stdout.strip().splitlines()

    def log_tail(self):
        tails = []
        for name in sorted(os.listdir(self.directory)):
            if name.endswith(".log"):
                with open(os.path.join(self.directory, name), errors="replace") as f:
                    tails.append("%s: %s" % (name, f.read()[-400:]))
        return "\n".join(tails)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []
        shutil.rmtree(self.directory, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SinkRecorder:
    def __init__(self, server):
        self.server = server
        self.data = bytearray()
        self.arrivals = []  # (wall time, bytes recorded by then)
        self.lock = threading.Lock()
        env = server.client_environment()
        raw = ["--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=%d" % CHANNELS,
               "--latency-msec=%d" % RECORD_LATENCY_MS]
        self.keep_running = subprocess.Popen(
            ["pacat", "--playback", "-d", SINK, "--client-name=appgen-test-silence"] + raw,
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.silence = threading.Thread(target=self._feed_silence, daemon=True)
        self.silence.start()
        self.recorder = subprocess.Popen(["parecord", "-d", SINK + ".monitor"] + raw, env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        wait_for(lambda: self.seconds() > 0.5, "the recording to run", START_TIMEOUT)

    def _feed_silence(self):
        block = bytes(RATE // 10 * FRAME_BYTES)
        try:
            while self.keep_running.poll() is None:
                self.keep_running.stdin.write(block)
                self.keep_running.stdin.flush()
        except (BrokenPipeError, ValueError, OSError):
            pass

    def _read(self):
        while True:
            piece = os.read(self.recorder.stdout.fileno(), 16384)
            if not piece:
                return
            now = time.monotonic()
            with self.lock:
                self.data += piece
                self.arrivals.append((now, len(self.data)))

    def seconds(self):
        with self.lock:
            return len(self.data) / FRAME_BYTES / RATE

    def frame_at(self, wall):
        """The recorded frame that was played at this wall time (a line fitted through the
        arrivals, which come late by the recording's latency)."""
        with self.lock:
            arrivals = list(self.arrivals)
        # Frames recorded by arrival time t: about RATE * (t - start); the earliest start that
        # fits every arrival is the one with the least delay.
        start = min(t - n / FRAME_BYTES / RATE for t, n in arrivals)
        return int((wall - start) * RATE)

    def wall_time_of(self, frame):
        """The inverse of frame_at."""
        with self.lock:
            arrivals = list(self.arrivals)
        start = min(t - n / FRAME_BYTES / RATE for t, n in arrivals)
        return start + frame / RATE

    def samples(self):
        with self.lock:
            return bytes(self.data[: len(self.data) // FRAME_BYTES * FRAME_BYTES])

    def close(self):
        for process in (self.recorder, self.keep_running):
            if process.poll() is None:
                process.terminate()
        for process in (self.recorder, self.keep_running):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        try:
            self.keep_running.stdin.close()
        except OSError:
            pass
