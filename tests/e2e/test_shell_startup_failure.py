"""A build whose compiled-in development-server address does not parse stops
at start-up with status 101, before it opens a display or a window."""

import os
import subprocess
import unittest

import harness


class StartupFailureTest(unittest.TestCase):
    def test_broken_build_exits_101_before_any_window(self):
        binary = harness.env("TAMSY_E2E_BROKEN_BINARY")
        environment = dict(os.environ)
        # With no display at all, reaching GTK would fail differently: the
        # message below proves the context failed first.
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        done = subprocess.run([binary], env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 101)
        self.assertIn("the generated application context failed during creation", done.stderr)
        self.assertIn("invalid port number", done.stderr)
        self.assertNotIn("error while running", done.stderr)


if __name__ == "__main__":
    harness.main()
