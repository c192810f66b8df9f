# SPDX-License-Identifier: GPL-2.0-or-later
"""The browser page in headless Chromium: its size, how soon it shows its first frame, what
the browser costs while the menu waits, and how soon a key shows.

    web_bench.py BUILD WEB_BUILD

The idle cost is the CPU of all of the browser's processes together (the run time of every
thread, from /proc/*/task/*/schedstat, over the whole process tree: the tab, the browser, its
GPU and audio services), each
page in a fresh browser, next to pages that cost the least a page can: an empty one, and
ones that only play a sine through a ScriptProcessorNode or an AudioWorklet (a page that
plays anything pays the browser's audio service), and next to the native program.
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
from bench_summary import record  # noqa: E402

PAGE = os.path.abspath(os.path.join(sys.argv[2] if len(sys.argv) > 2 else "build-web",
                                    "appgen.html"))
URL = "file://" + PAGE
LOADS = 5
# What a phone's slow link brings in a few seconds.
PAGE_GOAL_BYTES = 700_000
SAMPLE_SECONDS = 10.0
# A share of a core over 10 s is counted in ticks of 10 ms from many processes: one run
# alone can be off by a tenth of a percent or two.
ROUNDS = 3
# After the key benchmark's page is up: the browser's own start-up work is over too.
SETTLE_SECONDS = 3.0
# Every page, reference or not, is sampled this long after its browser opened it: the
# browser's own start-up work costs the same in each sample (Chromium does work of its own
# at about half a minute, so not much later).
OPEN_TO_SAMPLE_SECONDS = 12.0
# The page is up, then the menu waits for a key: the start-up's waits and fade are over
# (the first wait with nothing to do is the menu's).
MENU_UP = ("window.appgen && window.appgen.firstFrameMs", "Module._AppgenIdleWaits() > 0")
SINE_HZ = 440
# A common block size for a page's audio, and the page's own.
SCRIPT_PROCESSOR_FRAMES = 2048
PAGE_AUDIO_FRAMES = 8192
# A silent page may cost this much more than an empty one, all processes counted.
EMPTY_PAGE_FACTOR = 1.2
KEY_PRESSES = 20
KEY_GAP_S = 0.3
KEY_TO_FRAME_GOAL_MS = 20

SCRIPT_PROCESSOR_SINE = """<!doctype html><title>sine</title><script>
const audio = new AudioContext();
const node = audio.createScriptProcessor({frames}, 0, 2);
let phase = 0;
node.onaudioprocess = (event) => {{
  const left = event.outputBuffer.getChannelData(0), right = event.outputBuffer.getChannelData(1);
  for (let i = 0; i < left.length; ++i) {{
    left[i] = right[i] = 0.1 * Math.sin(phase);
    phase += 2 * Math.PI * {hz} / audio.sampleRate;
  }}
}};
node.connect(audio.destination);
</script>"""

REFERENCES = {
    "empty.html": "<!doctype html><title>empty</title><body style='background:#000'>",
    "script-processor.html": SCRIPT_PROCESSOR_SINE.format(frames=SCRIPT_PROCESSOR_FRAMES,
                                                          hz=SINE_HZ),
    "script-processor-page-blocks.html": SCRIPT_PROCESSOR_SINE.format(frames=PAGE_AUDIO_FRAMES,
                                                                      hz=SINE_HZ),
    "audio-worklet.html": f"""<!doctype html><title>sine</title><script>
const code = `registerProcessor('sine', class extends AudioWorkletProcessor {{
  constructor() {{ super(); this.phase = 0; }}
  process(inputs, outputs) {{
    for (let i = 0; i < outputs[0][0].length; ++i) {{
      const value = 0.1 * Math.sin(this.phase);
      for (const channel of outputs[0]) channel[i] = value;
      this.phase += 2 * Math.PI * {SINE_HZ} / sampleRate;
    }}
    return true;
  }}
}});`;
const audio = new AudioContext();
audio.audioWorklet.addModule(URL.createObjectURL(new Blob([code], {{type: 'text/javascript'}})))
  .then(() => new AudioWorkletNode(audio, 'sine', {{outputChannelCount: [2]}})
    .connect(audio.destination));
</script>""",
}

# For the key benchmark only: when each key reaches the page, and when the frame on the
# canvas next changes after it (the frame's pixels compared with the last ones put).
WATCH_FRAMES = """(() => {
  const context = document.getElementById('canvas').getContext('2d');
  const put = context.putImageData;
  let last = null;
  window.keyTimes = [];
  window.latencies = [];
  addEventListener('keydown', (event) => window.keyTimes.push(event.timeStamp), true);
  context.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    const now = performance.now();
    const pixels = new Uint32Array(image.data.buffer.slice(0));
    let changed = last === null || last.length !== pixels.length;
    for (let i = 0; !changed && i < pixels.length; ++i) changed = pixels[i] !== last[i];
    last = pixels;
    if (changed && window.keyTimes.length > window.latencies.length)
      window.latencies.push(now - window.keyTimes[window.latencies.length]);
  };
  return true;
})()"""


def Gzipped(data):
    return len(gzip.compress(data, compresslevel=9))


def Size():
    """The page as a server sends it, and what each of its parts weighs gzipped: the
    WebAssembly, the script that runs it, and the page's own markup and script."""
    data = open(PAGE, "rb").read()
    packed = Gzipped(data)
    record("page.gzipped", packed)
    print(f"{'page size':34} {len(data):10d} bytes {packed:10d} gzipped "
          f"{'<= ' + str(PAGE_GOAL_BYTES):>10}  {Verdict(packed <= PAGE_GOAL_BYTES)}")
    program = os.path.join(os.path.dirname(PAGE), "program")
    parts = {"the WebAssembly": "appgen.wasm", "its script": "appgen.js"}
    for label, name in parts.items():
        part = open(os.path.join(program, name), "rb").read()
        print(f"{'  ' + label:34} {len(part):10d} bytes {Gzipped(part):10d} gzipped")
    shell = open(os.path.join(ROOT, "web", "shell.html"), "rb").read()
    print(f"{'  the page around them':34} {len(shell):10d} bytes {Gzipped(shell):10d} gzipped")


def FirstFrame():
    times = []
    with Browser() as browser:
        for _ in range(LOADS):
            browser.Open("about:blank")
            time.sleep(0.2)
            browser.Open(URL)
            times.append(browser.WaitFor("window.appgen && window.appgen.firstFrameMs"))
    # The first load in a fresh browser compiles the page's code; the later ones find it in
    # the browser's cache.
    cold, warm = times[0], times[1:]
    print(f"{'first frame, cold load (ms)':34} {cold:10.0f} the first in a fresh browser")
    print(f"{'first frame, warm load (ms)':34} {statistics.median(warm):10.0f} median of "
          f"{len(warm)}, {min(warm):.0f} to {max(warm):.0f}")


def ProcessTree(root):
    """The process and all its descendants, by pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def ProcessCpuSeconds(pid):
    """The CPU time of the process's live threads, to the nanosecond: an idle page costs a
    few ms in 10 s, less than the 10 ms ticks of utime and stime can tell apart."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread gone meanwhile
    return total / 1e9


def TreeCpuSeconds(root):
    seconds = {}
    for pid in ProcessTree(root):
        try:
            seconds[pid] = ProcessCpuSeconds(pid)
        except OSError:
            pass  # gone meanwhile
    return seconds


def BrowserCpu(url, ready=()):
    """The share of a core all of a fresh browser's processes take while the page sits."""
    with Browser() as browser:
        browser.Open(url)
        opened = time.monotonic()
        for condition in ready:
            browser.WaitFor(condition, timeout=OPEN_TO_SAMPLE_SECONDS)
        late = time.monotonic() - opened - OPEN_TO_SAMPLE_SECONDS
        if late > 0:
            sys.exit(f"web_bench: {url} was not idle {OPEN_TO_SAMPLE_SECONDS:.0f} s after it opened")
        time.sleep(-late)
        before, t0 = TreeCpuSeconds(browser.process.pid), time.monotonic()
        time.sleep(SAMPLE_SECONDS)
        after, t1 = TreeCpuSeconds(browser.process.pid), time.monotonic()
        # A process started meanwhile counts from nothing; one that ended is lost.
        return sum(cpu - before.get(pid, 0) for pid, cpu in after.items()) / (t1 - t0)


def NativeMenuCpu(extra_env=None):
    with tmux_bench.Session(tmux_bench.APPGEN, env=extra_env) as session:
        session.wait_text("aPPLICATION", tmux_bench.TIMEOUT, ignore_case=False)
        session.settle(quiet=0.5, timeout=tmux_bench.TIMEOUT)
        return tmux_bench.sample(session.pid(), SAMPLE_SECONDS)[0]


def Verdict(met):
    return "met" if met else "NOT met"


def IdleCpu():
    """Each page in turn, ROUNDS times over: the median of each, and its spread."""
    with tempfile.TemporaryDirectory(prefix="appgen-bench-") as pages:
        urls = {name: "file://" + os.path.join(pages, name) for name in REFERENCES}
        for name, text in REFERENCES.items():
            with open(os.path.join(pages, name), "w") as out:
                out.write(text)
        runs = dict({name: (url, ()) for name, url in urls.items()},
                    music=(URL, MENU_UP), silent=(URL + "?midas=-s5", MENU_UP))
        samples = {name: [] for name in runs}
        for _ in range(ROUNDS):
            for name, (url, ready) in runs.items():
                samples[name].append(BrowserCpu(url, ready))
    cpu = {name: statistics.median(values) for name, values in samples.items()}

    def Spread(name):
        return f"{min(samples[name]):.3%} to {max(samples[name]):.3%}"

    native_music = NativeMenuCpu()
    native_silent = NativeMenuCpu({"MIDAS": "-s5"})
    music, silent = cpu["music"], cpu["silent"]
    empty, sine = cpu["empty.html"], cpu["script-processor.html"]
    for key, value in (("music", music), ("silent", silent), ("empty", empty), ("sine", sine)):
        record(f"page.idle.{key}", value)
    print(f"{'CPU on the menu, all processes':34} {'page':>10} {'native':>10} {'goal':>10}"
          f"  (median of {ROUNDS} runs of {SAMPLE_SECONDS:.0f} s)")
    print(f"{'  with music':34} {music:10.3%} {native_music:10.3%} "
          f"{'<= ' + format(sine, '.3%'):>10}  {Verdict(music <= sine)}, {Spread('music')}")
    floor = EMPTY_PAGE_FACTOR * empty
    print(f"{'  no sound (-s5)':34} {silent:10.3%} {native_silent:10.3%} "
          f"{'<= ' + format(floor, '.3%'):>10}  {Verdict(silent <= floor)}, {Spread('silent')}")
    print(f"{'  references: an empty page':34} {empty:10.3%}  {Spread('empty.html')}, "
          f"each page sampled {OPEN_TO_SAMPLE_SECONDS:.0f} s after it opened")
    print(f"{'    a sine, ScriptProcessorNode':34} {sine:10.3%}  "
          f"{SCRIPT_PROCESSOR_FRAMES}-frame blocks, {Spread('script-processor.html')}")
    print(f"{'':34} {cpu['script-processor-page-blocks.html']:10.3%}  "
          f"{PAGE_AUDIO_FRAMES}-frame blocks as the page's, "
          f"{Spread('script-processor-page-blocks.html')}")
    print(f"{'    a sine, AudioWorklet':34} {cpu['audio-worklet.html']:10.3%}  "
          f"{Spread('audio-worklet.html')}")


def KeyToFrame():
    """Down and Up on the menu, one at a time: from each key's arrival in the page to the
    frame it changes."""
    results = {}
    for label, query in (("with music", ""), ("no sound (-s5)", "?midas=-s5")):
        with Browser() as browser:
            browser.Open(URL + query)
            for condition in MENU_UP:
                browser.WaitFor(condition, timeout=30)
            time.sleep(SETTLE_SECONDS)
            browser.Evaluate(WATCH_FRAMES)
            for press in range(KEY_PRESSES):
                key = ("ArrowDown", 40) if press % 2 == 0 else ("ArrowUp", 38)
                browser.KeyDown(key[0], key[0], key[1])
                browser.KeyUp(key[0], key[0], key[1])
                time.sleep(KEY_GAP_S)
            results[label] = browser.Evaluate("window.latencies")
    print(f"{'key to its frame (ms)':34} {'median':>10} {'worst':>10} {'goal':>10}")
    for label, latencies in results.items():
        if len(latencies) < KEY_PRESSES:
            print(f"  {label:32} only {len(latencies)} of {KEY_PRESSES} keys changed the frame")
            continue
        median = statistics.median(latencies)
        print(f"  {label:32} {median:10.1f} {max(latencies):10.1f} "
              f"{'<= ' + str(KEY_TO_FRAME_GOAL_MS):>10}  {Verdict(median <= KEY_TO_FRAME_GOAL_MS)}")


def main():
    if not os.path.exists(PAGE):
        sys.exit(f"web_bench: no {PAGE}; make web builds it")
    if not FindChromium():
        sys.exit("web_bench: no Chromium (scripts/packages-web.txt)")
    Size()
    FirstFrame()
    IdleCpu()
    KeyToFrame()


if __name__ == "__main__":
    main()
