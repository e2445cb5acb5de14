#!/usr/bin/env python3
"""Installs the build into a fresh prefix and checks what lands there: the
executable, a desktop entry that desktop-file-validate accepts and that names
both, and the bundle icons at their hicolor sizes."""

import argparse
import configparser
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import unittest

EXECUTABLE = "bin/tamsy-corvel-desktop"
ENTRY = "share/applications/app.tamsycorvel.desktop.desktop"
ICON_NAME = "app.tamsycorvel.desktop"
ICON_SIZES = (32, 64, 128, 256, 512)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


class InstallLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="tamsy-install-")
        cls.prefix = cls.tmp.name
        run = subprocess.run(
            [ARGS.cmake, "--install", ARGS.build, "--prefix", cls.prefix],
            capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + run.stdout + run.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def entry(self):
        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str
        parser.read(self.path(ENTRY), encoding="utf-8")
        return parser["Desktop Entry"]

    def test_installs_exactly_the_layout(self):
        installed = set()
        for root, _, files in os.walk(self.prefix):
            for name in files:
                installed.add(os.path.relpath(os.path.join(root, name), self.prefix))
        expected = {EXECUTABLE, ENTRY}
        expected |= {f"share/icons/hicolor/{s}x{s}/apps/{ICON_NAME}.png" for s in ICON_SIZES}
        self.assertEqual(installed, expected)

    def test_executable_is_installed(self):
        path = self.path(EXECUTABLE)
        self.assertTrue(os.path.isfile(path))
        self.assertTrue(os.access(path, os.X_OK))

    def test_desktop_file_validate_accepts_the_entry(self):
        run = subprocess.run([ARGS.validate, self.path(ENTRY)], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        report = (run.stdout + run.stderr).lower()
        self.assertNotIn("error", report)
        self.assertNotIn("warning", report)

    def test_entry_names_the_program_and_its_icon(self):
        entry = self.entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "TamsyCorvel")
        self.assertEqual(entry["Icon"], ICON_NAME)
        command = shlex.split(entry["Exec"])
        self.assertEqual(command, [os.path.basename(EXECUTABLE)])
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "bin", command[0])))

    def test_icons_have_their_theme_sizes(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = self.path(f"share/icons/hicolor/{size}x{size}/apps/{ICON_NAME}.png")
                self.assertEqual(png_size(path), (size, size))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--validate", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
