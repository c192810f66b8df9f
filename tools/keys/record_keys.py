#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Records what Debian's terminals send for the PC's keys and writes tests/recorded_keys.h.

Each terminal runs this script itself (--capture) on a private Xvfb, after the modes the
program sets; xdotool presses every grey key and F key with each modifier, and a few more,
and what the terminal wrote is noted per key. A key the terminal keeps for itself (Konsole's
Shift with the arrows, xfce4-terminal's F1 and F10) sends nothing and is left out.

Usage: record_keys.py > tests/recorded_keys.h   (needs Xvfb, xdotool and the terminals)
"""

import ast
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

# The program's modes: Alt as an Escape prefix, autowrap off.
SETUP_MODES = b"\x1b[?1036s\x1b[?1036h\x1b[?7l"
DISPLAY = ":87"
# (name in the table, command; CAPTURE is replaced by the capturing command line)
TERMINALS = [
    ("xterm", ["xterm", "-e", "sh", "-c", "CAPTURE"]),
    ("rxvt-unicode", ["urxvt", "-pe", "-searchable-scrollback", "-e", "sh", "-c", "CAPTURE"]),
    ("st", ["stterm", "-e", "sh", "-c", "CAPTURE"]),
    ("mlterm", ["mlterm", "-e", "sh", "-c", "CAPTURE"]),
    ("alacritty", ["alacritty", "-e", "sh", "-c", "CAPTURE"]),
    ("kitty", ["kitty", "sh", "-c", "CAPTURE"]),
    ("LXTerminal (VTE)", ["lxterminal", "-e", "sh", "-c", "CAPTURE"]),
    ("Xfce Terminal (VTE)", ["xfce4-terminal", "--disable-server", "-x", "sh", "-c", "CAPTURE"]),
    ("GNOME Terminal (VTE)", ["dbus-run-session", "--", "gnome-terminal", "--wait", "--", "sh",
                              "-c", "CAPTURE"]),
    ("Konsole", ["konsole", "-e", "sh", "-c", "CAPTURE"]),
]
GREY = ["Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next", "Insert", "Delete"]
FKEYS = ["F%d" % i for i in range(1, 11)]
OTHERS = ["BackSpace", "ctrl+BackSpace", "Tab", "shift+Tab", "Return", "Escape", "alt+s",
          "alt+S", "ctrl+space", "alt+space"]
KEYS = [m + k for k in GREY + FKEYS for m in ("", "shift+", "ctrl+", "alt+")] + OTHERS
PC_KEYS = dict({k: k for k in ("Up", "Down", "Left", "Right", "Home", "End", "Insert", "Delete",
                               "Tab", "Escape")},
               Prior="PageUp", Next="PageDown", BackSpace="Backspace", Return="Enter",
               space="Space", s="S", S="S", **{f: f for f in FKEYS})
MODIFIERS = {"shift": "ModShift", "ctrl": "ModCtrl", "alt": "ModAlt"}
KEY_WAIT = 0.6  # for a key's bytes to show


def capture(log):
    """Run inside the terminal: every read, one line each, until Ctrl-D twice."""
    fd = sys.stdin.fileno()
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    os.write(1, SETUP_MODES)
    open(log + ".ready", "w").close()
    try:
        with open(log, "ab", buffering=0) as out:
            while True:
                data = os.read(fd, 4096)
                out.write((repr(data) + "\n").encode())
                if data == b"\x04\x04" or not data:
                    break
    finally:
        termios.tcsetattr(fd, termios.TCSAFLUSH, saved)


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True,
                          text=True).stdout


def record(env, command, workdir):
    log = os.path.join(workdir, "keys.log")
    line = "%s %s --capture %s" % (sys.executable, os.path.abspath(__file__), log)
    argv = [line if a == "CAPTURE" else a for a in command]
    terminal = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + 30
        while not os.path.exists(log + ".ready"):
            if time.monotonic() > deadline:
                return {}
            time.sleep(0.1)
        window = ""
        while not window and time.monotonic() < deadline:
            found = xdotool(env, "search", "--onlyvisible", "--name", ".").split()
            window = found[-1] if found else ""
            time.sleep(0.2)
        xdotool(env, "windowfocus", "--sync", window)
        xdotool(env, "mousemove", "--window", window, "50", "50")
        time.sleep(1.0)

        def lines():
            with open(log) as f:
                return f.read().splitlines()

        sent = {}
        for key in KEYS:
            before = len(lines())
            xdotool(env, "key", "--clearmodifiers", key)
            end = time.monotonic() + KEY_WAIT
            while time.monotonic() < end and len(lines()) == before:
                time.sleep(0.02)
            time.sleep(0.08)
            sent[key] = b"".join(ast.literal_eval(chunk) for chunk in lines()[before:])
        xdotool(env, "key", "ctrl+d", "ctrl+d")
        return sent
    finally:
        for signo in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(terminal.pid, signo)
            except ProcessLookupError:
                break
            time.sleep(0.3)


def c_string(data):
    text, previous_escaped = "", False
    for byte in data:
        char = chr(byte)
        if 0x20 <= byte < 0x7F and char not in '"\\?':
            # A hex escape would swallow a hex digit after it.
            text += ('" "' if previous_escaped and char in "0123456789abcdefABCDEF" else "") + char
            previous_escaped = False
        else:
            text += "\\x%02x" % byte
            previous_escaped = True
    return '"%s"' % text


def rows_of(name, sent):
    rows = []
    for key, data in sent.items():
        if not data:
            continue
        *held, base = key.split("+")
        modifiers = held + (["shift"] if base == "S" else [])
        pc_key = PC_KEYS[base]
        spelled = " | ".join(MODIFIERS[m] for m in modifiers) or "NoModifiers"
        if held and base != "S" and data == sent.get(base):
            spelled = "NoModifiers"  # the terminal sends nothing of the modifier
        if key == "ctrl+BackSpace":  # Ctrl-H, or Backspace itself
            pc_key, spelled = ("H", "ModCtrl") if data == b"\x08" else ("Backspace", "NoModifiers")
        rows.append('    {"%s", "%s", {PcKey::%s, %s}, {%s, %d}},'
                    % (name, key, pc_key, spelled, c_string(data), len(data)))
    return rows


HEADER = """// SPDX-License-Identifier: GPL-2.0-or-later
// What Debian's terminals send for the PC's keys, recorded from each of them under Xvfb with
// xdotool after the modes the program sets (tools/keys/record_keys.py writes this file).
#pragma once

#include <string_view>

#include "machine/keyboard_table.h"

struct RecordedKey {
  const char* terminal;
  const char* pressed;  // as xdotool names it
  KeyStroke sent;       // the key its bytes stand for
  std::string_view bytes;
};

inline constexpr RecordedKey RecordedKeys[] = {"""


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--capture":
        capture(sys.argv[2])
        return 0
    server = subprocess.Popen(["Xvfb", DISPLAY, "-screen", "0", "1600x1200x24", "-nolisten",
                               "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=DISPLAY)
    for name in ("TMUX", "COLORTERM", "VTE_VERSION", "KONSOLE_VERSION"):
        env.pop(name, None)
    rows = []
    try:
        time.sleep(1)
        for name, command in TERMINALS:
            if not shutil.which(command[0]) or (command[0] == "dbus-run-session"
                                                and not shutil.which(command[2])):
                print("skipped, not installed: " + name, file=sys.stderr)
                continue
            with tempfile.TemporaryDirectory(prefix="appgen-keys-") as workdir:
                sent = record(env, command, workdir)
            print("%s: %d of %d keys sent bytes" % (name, sum(1 for v in sent.values() if v),
                                                    len(KEYS)), file=sys.stderr)
            rows += rows_of(name, sent)
    finally:
        server.terminate()
        server.wait()
    print("\n".join([HEADER] + rows + ["};"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
