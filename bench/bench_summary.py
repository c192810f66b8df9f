# SPDX-License-Identifier: GPL-2.0-or-later
"""The floors, one row each, from the figures the benchmarks of one `make bench` run noted.

Each benchmark notes its figures with record() in the file that BENCH_SUMMARY names (one
"key<TAB>value" line each); the pixel benchmarks leave their JSON beside it. This prints
each figure next to its reference and its goal.

  python3 bench/bench_summary.py SUMMARY-FILE [SCALER-JSON] [FRAME-JSON]
"""

import json
import os
import sys


def record(key, value):
    """Notes a figure for the summary, when a summary is being kept."""
    path = os.environ.get("BENCH_SUMMARY")
    if path:
        with open(path, "a") as f:
            f.write(f"{key}\t{value}\n")


def read_figures(path):
    figures = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            figures[key] = float(value)
    return figures


def read_benchmarks(path):
    """Google Benchmark's JSON: real time of each benchmark, in ms."""
    if not path or not os.path.exists(path):
        return {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    with open(path) as f:
        data = json.load(f)
    return {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in data["benchmarks"]}


def main():
    figures = read_figures(sys.argv[1])
    pixels = {**read_benchmarks(sys.argv[2] if len(sys.argv) > 2 else None),
              **read_benchmarks(sys.argv[3] if len(sys.argv) > 3 else None)}
    rows = []

    def row(what, ours, reference, goal, met):
        rows.append((what, ours, reference, goal, "met" if met else "NOT met"))

    def have(*keys):
        return all(k in figures for k in keys)

    for size in ("720x540", "2880x2160"):
        k = f"window.idle.{size}"
        if have(k + ".cpu", k + ".wakes", k + ".ref.cpu", k + ".ref.wakes"):
            cpu, wakes = figures[k + ".cpu"], figures[k + ".wakes"]
            row(f"window idle in an editor, {size}", f"{cpu:.2%}, {wakes:.1f}/s",
                f"{figures[k + '.ref.cpu']:.2%}, {figures[k + '.ref.wakes']:.1f}/s",
                "<= 0.2%, <= 10/s", cpu <= 0.002 and wakes <= 10)
    sharp = pixels.get("scale/sharp, whole frame/1920/1440")
    nearest = pixels.get("scale/nearest-neighbour reference, whole frame/1920/1440")
    frame = pixels.get("frame/RenderVgaFrame")
    if have("window.fade.2880x2160") and None not in (sharp, nearest, frame):
        ratio = figures["window.fade.2880x2160"]
        cpu = sharp + frame
        # The length as measured in the largest window; the CPU a whole frame takes to draw
        # (the text frame, then scaled) at 1920x1440.
        row("fade in a large window: length, CPU a frame", f"{ratio:.3f}x, {cpu:.2f} ms",
            f"nearest {nearest + frame:.2f} ms", "<= 1.05x, <= 8 ms", ratio <= 1.05 and cpu <= 8)
    for size, goal in (("720x540", 40), ("2880x2160", 80)):
        k = f"window.peak.{size}"
        if have(k, k + ".ref"):
            row(f"window peak memory, {size}", f"{figures[k]:.1f} MiB",
                f"{figures[k + '.ref']:.1f} MiB", f"<= {goal} MiB", figures[k] <= goal)
    if have("start.first.no sound (-s5)", "start.true"):
        first = figures["start.first.no sound (-s5)"]
        row("exec to the first frame, black (terminal, -s5)", f"{first:.1f} ms",
            f"{figures['start.true']:.1f} ms true", "<= 30 ms", first <= 30)
    for setup, label in (("no sound (-s5)", "-s5"), ("sound, a device (SDL dummy)", "a device")):
        k = f"start.exit.{setup}"
        if have(k):
            row(f"Esc on the menu to exit, beyond 1062 ms ({label})", f"+{figures[k]:.1f} ms",
                "-", "<= +20 ms", figures[k] <= 20)
    # The page change against its floor (nominal, plus the link's round trip), and behind a
    # round trip the frames that reached the terminal; one of two frames has no fade in it.
    for link, goal, fewest in (("256 kbit/s", 1.05, 0), ("56 kbit/s", 1.2, 0),
                               ("1 Mbit/s, 100 ms", 1.05, 30), ("256 kbit/s, 200 ms", 1.05, 10),
                               ("56 kbit/s, 200 ms", 1.2, 0)):
        ours, ref = f"link.{link}.24-bit", f"link.{link}.OSC 4"
        if not have(ours, ref):
            continue
        frames = figures.get(ours + ".frames")
        what = f"menu -> form behind {link}, 24-bit"
        if frames is not None and frames <= 2:
            what += ", no fade (black, page)"
        figure, target = f"{figures[ours]:.2f}x", f"<= {goal}x"
        if fewest:
            figure += f", {frames:.0f} frames"
            target += f", >= {fewest}"
        row(what, figure, f"{figures[ref]:.2f}x OSC 4", target,
            figures[ours] <= goal and (frames or 0) >= fewest)
    if have("page.gzipped"):
        packed = figures["page.gzipped"]
        row("the page, gzipped", f"{packed / 1e6:.2f} MB", "-", "<= 0.7 MB", packed <= 700_000)
    if have("page.idle.silent", "page.idle.empty"):
        silent, empty = figures["page.idle.silent"], figures["page.idle.empty"]
        row("the page idle on the menu (-s5), all the browser's processes", f"{silent:.3%}",
            f"{empty:.3%} empty page", "<= 1.2x", silent <= 1.2 * empty)
    if have("page.idle.music", "page.idle.sine"):
        music, sine = figures["page.idle.music"], figures["page.idle.sine"]
        row("the page idle on the menu with music", f"{music:.2%}", f"{sine:.2%} a sine",
            "<= 1x", music <= sine)
    print(f"{'floor':70} {'appgen':>15} {'reference':>20} {'goal':>17}")
    for what, ours, reference, goal, verdict in rows:
        print(f"  {what:68} {ours:>15} {reference:>20} {goal:>17}  {verdict}")
    missed = sum(1 for r in rows if r[4] != "met")
    print(f"  {len(rows) - missed} of {len(rows)} met")


if __name__ == "__main__":
    main()
