#!/usr/bin/env python3
"""Keeps the layers apart: every #include "..." of the project's sources
(tracked, or new and not ignored) must reach its own folder or a folder that
its folder builds on, directly or through another. An include is resolved
against the including file's folder first, then against the project root.

  cmake/check_includes.py [project root]
"""

import os
import re
import subprocess
import sys

# Each folder and the folders it builds on, as the targets link them: the
# platform layers from the bottom up, then the program, then what tests and
# measures it. A folder may include its own and every folder below it here,
# following the layers but not the test folders: a test folder builds on
# what it tests, and may use tests/support's headers, not what those use.
BUILDS_ON = {
    "platform/base": [],
    "platform/url": ["platform/base"],
    "platform/runtime": ["platform/base"],
    "platform/http": ["platform/url"],
    "platform/webview/context": ["platform/url"],
    "platform/webview": ["platform/runtime", "platform/webview/context"],
    "icons": ["platform/webview/context"],
    "manifest": ["icons", "platform/webview/context"],
    "src/lib": ["manifest", "platform/http", "platform/webview"],
    "src/main": ["src/lib"],
    "tests/support": ["platform/http"],
    "tests/base": ["platform/base", "tests/support"],
    "tests/url": ["platform/url", "tests/support"],
    "tests/runtime": ["platform/runtime", "tests/support"],
    "tests/http": ["platform/http", "tests/support"],
    "tests/webview/context": ["platform/webview/context", "tests/support"],
    "tests/webview": ["platform/webview", "manifest", "tests/support"],
    "tests/manifest": ["manifest", "tests/webview/context", "tests/support"],
    "tests/lib": ["src/lib", "tests/support"],
    "tests/e2e": ["platform/base", "tests/support"],
    "bench": ["manifest", "platform/http", "platform/webview", "tests/support"],
    "fuzz": ["src/lib"],
}
SOURCES = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path):
    """The table's folder that holds path (the longest that does), or None."""
    found = [f for f in BUILDS_ON if path == f or path.startswith(f + "/")]
    return max(found, key=len, default=None)


def reachable(folder):
    seen, todo = {folder}, [folder]
    while todo:
        for below in BUILDS_ON[todo.pop()]:
            if below not in seen:
                seen.add(below)
                if not below.startswith("tests/"):
                    todo.append(below)
    return seen


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                                check=True, capture_output=True, text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        # A copy of the sources without git: every file of the table's folders.
        listed = [os.path.relpath(os.path.join(d, f), root) for top in BUILDS_ON
                  for d, _, files in os.walk(os.path.join(root, top)) for f in files]
    faults = []
    for path in sorted({p for p in listed if SOURCES.search(p) and os.path.isfile(os.path.join(root, p))}):
        own = folder_of(path)
        if own is None:
            faults.append(f"{path}: its folder is in no row of the layer table (cmake/check_includes.py)")
            continue
        allowed = reachable(own)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                spelled = match.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), spelled))
                target = beside if os.path.isfile(os.path.join(root, beside)) else os.path.normpath(spelled)
                reached = folder_of(target)
                if reached is None:
                    # Outside the project (ada.h from TAMSY_ADA_DIR), unless it is a file of ours.
                    if target.startswith("..") or not os.path.exists(os.path.join(root, target)):
                        continue
                    reached = os.path.dirname(target) or "the project root"
                if reached not in allowed:
                    faults.append(f'{path}:{number}: #include "{spelled}" reaches {reached}, which {own} may not use '
                                  f"({own} builds on: {', '.join(sorted(allowed - {own})) or 'nothing'})")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
