"""How the process ends: with status 101 and a message when it cannot start,
with status 0 when the user closes its last window."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness


def without_display():
    environment = dict(os.environ)
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    return environment


class ProcessOutcomeTest(unittest.TestCase):
    def test_broken_build_exits_101_before_any_window(self):
        # With no display at all, reaching GTK would fail differently: the
        # message below proves the context failed first.
        done = subprocess.run([harness.env("TAMSY_E2E_BROKEN_BINARY")], env=without_display(),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 101)
        self.assertIn("the generated application context failed during creation", done.stderr)
        self.assertIn("invalid port number", done.stderr)
        self.assertNotIn("error while running", done.stderr)

    def test_no_display_exits_101_with_the_run_error(self):
        done = subprocess.run([harness.env("TAMSY_E2E_BINARY")], env=without_display(),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 101)
        self.assertRegex(done.stderr, r"^error while running TamsyCorvel desktop: \S")

    def test_closing_the_last_window_exits_0(self):
        workdir = tempfile.mkdtemp(prefix="tamsy-e2e-")
        self.addCleanup(shutil.rmtree, workdir, True)
        xvfb = harness.Xvfb()
        self.addCleanup(xvfb.close)
        program = harness.Program(workdir=workdir, xserver=xvfb)
        process = subprocess.Popen([program.binary], env=program.environment(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and harness.stop(process))
        (window_id, *_), = harness.wait_for(lambda: harness.x_windows(xvfb.display, "TamsyCorvel"),
                                            what="the main window")
        harness.close_like_the_user(xvfb.display, window_id)
        _, errors = process.communicate(timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual(process.returncode, 0, errors)


if __name__ == "__main__":
    harness.main()
