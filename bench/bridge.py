#!/usr/bin/python3
"""Bridge benchmark: the median round trip of `plugin:app|version` from page
script over 10,000 calls through window.__TAMSY_CORVEL__, against a bare
WebKit script message handler with reply, in the same run. Both run the
loop of bridge_timing.js."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def baseline(binary, timing):
    workdir = tempfile.mkdtemp(prefix="tamsy-bench-")
    xvfb = harness.Xvfb()
    try:
        env = dict(os.environ, DISPLAY=xvfb.display, XDG_DATA_HOME=workdir + "/data",
                   XDG_CACHE_HOME=workdir + "/cache", NO_AT_BRIDGE="1")
        done = subprocess.run([binary, "--bridge", timing], env=env, capture_output=True, text=True, timeout=300)
        return json.loads(done.stdout.strip().splitlines()[-1])
    finally:
        xvfb.close()
        shutil.rmtree(workdir, ignore_errors=True)


def program(binary, timing):
    """The timing of the loop, with the RSS of the program's own process and
    of its whole tree (KiB) before and after it: after one loop for warm-up,
    which grows the engine's heaps once."""
    with open(timing) as f:
        loop = f.read()
    with harness.Program(binary=binary) as run:
        session = run.session
        session.cmd("POST", "/timeouts", {"script": 300000})
        session.wait_for_script("return document.readyState === 'complete'")
        pid = run.pid()

        def rss():
            return (harness.memory_kib(pid, "VmRSS"),
                    sum(harness.memory_kib(p, "VmRSS") for p in harness.process_tree(pid)))

        script = (loop + "\nconst done = arguments[arguments.length - 1];"
                  "benchBridge(() => window.__TAMSY_CORVEL__.core.invoke('plugin:app|version')).then(done);")
        session.execute_async(script)
        before = rss()
        result = session.execute_async(script)
        after = rss()
        result.update(rss_before=before, rss_after=after)
        return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--timing", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", action="store_true", help="one JSON object on stdout, the text on stderr")
    args = parser.parse_args()
    base, ours, memory = [], [], []
    for _ in range(args.runs):
        base.append(baseline(args.baseline, args.timing)["median_us"])
        result = program(args.program, args.timing)
        ours.append(result["median_us"])
        memory.append((result["rss_before"], result["rss_after"]))
    b, o = sorted(base)[len(base) // 2], sorted(ours)[len(ours) // 2]
    text = sys.stderr if args.json else sys.stdout
    print("bare message handler with reply: %8.1f us per round trip (median of batch means)" % b, file=text)
    print("plugin:app|version via bridge:   %8.1f us per round trip" % o, file=text)
    print("bridge ratio: %.2f (aim <= 1.5)" % (o / b), file=text)
    for (own_before, tree_before), (own_after, tree_after) in memory:
        print("RSS over %d calls: program %.1f -> %.1f MiB, process tree %.1f -> %.1f MiB"
              % (result["calls"], own_before / 1024, own_after / 1024, tree_before / 1024, tree_after / 1024), file=text)
    if args.json:
        json.dump({"benchmark": "bridge", "runs": args.runs, "calls": result["calls"],
                   "baseline_median_us": b, "ours_median_us": o,
                   # The last run's memory, in MiB, before and after the second loop of calls.
                   "rss_mib": [{"program_before": own_before / 1024, "program_after": own_after / 1024,
                                "tree_before": tree_before / 1024, "tree_after": tree_after / 1024}
                               for (own_before, tree_before), (own_after, tree_after) in memory]},
                  sys.stdout, indent=1)
        print()

if __name__ == "__main__":
    main()
