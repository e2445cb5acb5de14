#!/usr/bin/python3
"""Start-up benchmark: exec to the page's first paint on screen, and PSS of
the process tree at idle, for the program and for the bare baseline, in the
same run on private Xvfb displays. Prints medians and ratios; with --json,
one JSON object on stdout and the text on stderr.

The page's start-up screen paints #0d4f5c; the probe watches a pixel inside
the window (placed at the top left: there is no window manager)."""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

PAGE_COLOUR = "0d4f5c"
PIXEL = (40, 40)

SKIA_CPU = {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"}
# The engine paths the bare program runs on: (label, environment, arguments).
# The second is the program's own path without a GPU, which it is compared
# with. The paths without compositing paint soonest but draw no backdrop
# blur, and WebDriver's screenshots of a still page never answer on them.
PATHS = [
    ("defaults", {}, []),
    ("WEBKIT_SKIA_ENABLE_CPU_RENDERING=1", SKIA_CPU, []),
    ("WEBKIT_DISABLE_DMABUF_RENDERER=1", {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}, []),
    ("WEBKIT_DISABLE_COMPOSITING_MODE=1", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}, []),
    ("hardware acceleration never", {}, ["--acceleration", "never"]),
]
# Combinations with Skia CPU painting, measured with --all-paths.
MORE_PATHS = [
    ("Skia CPU, DMA-BUF renderer off", dict(SKIA_CPU, WEBKIT_DISABLE_DMABUF_RENDERER="1"), []),
    ("Skia CPU, hardware acceleration never", SKIA_CPU, ["--acceleration", "never"]),
    ("Skia CPU, hardware acceleration on demand", SKIA_CPU, ["--acceleration", "on-demand"]),
    ("Skia CPU, shared-memory buffers", dict(SKIA_CPU, WEBKIT_DMABUF_RENDERER_FORCE_SHM="1"), []),
    ("Skia CPU, painting on the main thread", dict(SKIA_CPU, WEBKIT_SKIA_CPU_PAINTING_THREADS="0"), []),
    ("Skia CPU, llvmpipe without threads", dict(SKIA_CPU, LP_NUM_THREADS="0"), []),
]


def one_run(probe, binary, extra_env, idle, arguments=()):
    workdir = tempfile.mkdtemp(prefix="tamsy-bench-")
    xvfb = harness.Xvfb()
    try:
        env = dict(os.environ)
        env.update({"DISPLAY": xvfb.display, "XDG_DATA_HOME": workdir + "/data",
                    "XDG_CACHE_HOME": workdir + "/cache", "XDG_CONFIG_HOME": workdir + "/config",
                    "NO_AT_BRIDGE": "1"})
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra_env)
        runner = subprocess.Popen([probe, str(PIXEL[0]), str(PIXEL[1]), PAGE_COLOUR, "30000", binary, *arguments],
                                  env=env, stdout=subprocess.PIPE, text=True, start_new_session=True)
        line = runner.stdout.readline().strip()
        fields = dict(part.split("=", 1) for part in line.split() if "=" in part)
        paint = float(fields["first_paint_ms"]) if "first_paint_ms" in fields else None
        time.sleep(idle)
        pss = (sum(harness.memory_kib(pid, "Pss") for pid in harness.process_tree(int(fields["pid"])))
               if "pid" in fields else 0)
        os.killpg(runner.pid, signal.SIGKILL)
        runner.wait()
        return paint, pss / 1024.0
    finally:
        xvfb.close()
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=6.0)
    parser.add_argument("--all-paths", action="store_true", help="also the combinations of engine settings")
    parser.add_argument("--json", action="store_true", help="one JSON object on stdout, the text on stderr")
    args = parser.parse_args()

    paths = PATHS + (MORE_PATHS if args.all_paths else [])
    variants = [("baseline (%s)" % label, args.baseline, extra, arguments) for label, extra, arguments in paths]
    variants.append(("program", args.program, {}, []))
    results = {name: ([], []) for name, _, _, _ in variants}
    for _ in range(args.runs):
        for name, binary, extra, arguments in variants:  # interleaved, so drift hits all alike
            paint, pss = one_run(args.probe, binary, extra, args.idle, arguments)
            if paint is not None:
                results[name][0].append(paint)
            results[name][1].append(pss)

    def median(values):
        return statistics.median(values) if values else float("nan")

    text = sys.stderr if args.json else sys.stdout
    width = max(len(name) for name, _, _, _ in variants)
    print("%-*s %14s %12s" % (width, "", "first paint ms", "PSS MiB"), file=text)
    for name, _, _, _ in variants:
        paints, psses = results[name]
        print("%-*s %14.0f %12.1f   (%d/%d painted)" % (width, name, median(paints), median(psses), len(paints), args.runs),
              file=text)
    base_paint, base_pss = median(results["baseline (defaults)"][0]), median(results["baseline (defaults)"][1])
    paint, pss = median(results["program"][0]), median(results["program"][1])
    print("first paint ratio program / baseline defaults: %.2f (aim <= 0.85)" % (paint / base_paint), file=text)
    print("PSS ratio program / baseline defaults:         %.2f (aim <= 1.10)" % (pss / base_pss), file=text)
    same = "baseline (%s)" % PATHS[1][0]
    same_paint, same_pss = median(results[same][0]), median(results[same][1])
    print("with the baseline on the program's engine settings: first paint %.2f, PSS %.2f"
          % (paint / same_paint, pss / same_pss), file=text)
    if args.json:
        def number(value):
            return None if value != value else value  # NaN has no JSON form
        json.dump({"benchmark": "startup", "runs": args.runs,
                   "variants": [{"name": name, "environment": extra, "arguments": arguments,
                                 "first_paint_ms": number(median(results[name][0])),
                                 "pss_mib": number(median(results[name][1])),
                                 "painted": len(results[name][0])}
                                for name, _, extra, arguments in variants]},
                  sys.stdout, indent=1)
        print()

if __name__ == "__main__":
    main()
