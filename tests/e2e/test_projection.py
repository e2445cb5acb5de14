"""The projection window: opened from a dashboard page, reused while open,
created again after it is closed, covering a monitor; the signed-out address
inside it. The two-monitor case runs on an X server with the dummy video
driver, which reports two monitors where Xvfb reports one."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import roads

TITLE = "TamsyCorvel Projection"


class ProjectionCase(harness.ServiceTestCase):
    def start(self, program):
        self.program_context = program
        self.session = program.__enter__().session
        self.addCleanup(program.__exit__, None, None, None)
        self.display = program.xvfb.display
        self.origin = self.service.origin
        self.main = self.session.cmd("GET", "/window")

    def wait_for_url(self, url):
        roads.wait_loaded_from(self.session, url)

    def open_dashboard(self):
        self.session.navigate(self.origin + "/dashboard/decks/12?desktop=1")
        self.wait_for_url(self.origin + "/dashboard/decks/12?desktop=1")

    def switch_to(self, handle):
        self.session.cmd("POST", "/window", {"handle": handle})

    def handles(self):
        return self.session.cmd("GET", "/window/handles")

    def projection_handle(self):
        """Waits for the one window beside the main one and returns its handle."""
        others = harness.wait_for(lambda: [h for h in self.handles() if h != self.main], what="the projection window")
        self.assertEqual(len(others), 1)
        return others[0]

    def open_projection(self, projection_url):
        self.switch_to(self.main)
        self.assertEqual(self.session.invoke("open_projection_window", {"projectionUrl": projection_url}),
                         {"ok": None})

    def projection_x_window(self):
        return harness.wait_for(lambda: harness.x_windows(self.display, TITLE), what="the projection X window")


class ProjectionWindowTest(ProjectionCase):
    def setUp(self):
        super().setUp()
        self.start(self.program())
        self.open_dashboard()

    def test_opened_reused_and_created_again(self):
        self.open_projection("/dashboard/projection?deck=12&mode=mirror")
        first = self.projection_handle()
        self.switch_to(first)
        self.wait_for_url(self.origin + "/dashboard/projection?deck=12&desktop=1&mode=extend")

        # Frameless, titled, covering the one monitor Xvfb has.
        (window_id, *geometry), = self.projection_x_window()
        self.assertEqual(tuple(geometry), (0, 0, 1920, 1080))
        self.assertEqual(harness.motif_decorations(self.display, window_id), 0)
        rect = self.session.window_rect()
        self.assertEqual((rect["x"], rect["y"], rect["width"], rect["height"]), (0, 0, 1920, 1080))
        # The dashboard keeps its window and its page.
        self.switch_to(self.main)
        self.assertEqual(self.session.url, self.origin + "/dashboard/decks/12?desktop=1")

        # A second call reuses the open window: new address, no second window,
        # no move or resize.
        self.switch_to(first)
        self.session.set_window_rect(x=100, y=50, width=800, height=600)
        harness.wait_for(lambda: self.session.window_rect()["width"] == 800, what="the resize")
        self.open_projection("/dashboard/projection?deck=13")
        self.assertEqual(self.projection_handle(), first)
        self.switch_to(first)
        self.wait_for_url(self.origin + "/dashboard/projection?deck=13&desktop=1&mode=extend")
        rect = self.session.window_rect()
        self.assertEqual((rect["x"], rect["y"], rect["width"], rect["height"]), (100, 50, 800, 600))
        self.assertEqual(len(harness.x_windows(self.display, TITLE)), 1)

        # Closed, the next call creates it again, covering the monitor again.
        harness.close_like_the_user(self.display, window_id)
        harness.wait_for(lambda: self.handles() == [self.main], what="the projection window to close")
        self.open_projection("https://example.com/dashboard/projection")
        again = self.projection_handle()
        self.assertNotEqual(again, first)
        self.switch_to(again)
        self.wait_for_url(self.origin + "/dashboard/projection?mode=extend&desktop=1")
        (_, *geometry), = self.projection_x_window()
        self.assertEqual(tuple(geometry), (0, 0, 1920, 1080))

    def test_a_faulty_service_leaves_the_projection_window_working(self):
        html = [["Content-Type", "text/html; charset=utf-8"]]
        route = "GET /dashboard/projection?deck=%s&desktop=1&mode=extend"
        self.service.script({
            route % "reset": {"reset": "before_head"},
            route % "slow": {"delay_head": 8, "status": 200, "headers": html,
                             "body": "<!doctype html><title>Slow projection</title><p>late</p>"},
            route % "broken": {"status": 500, "headers": html, "body": "<h1>Server Error</h1>"},
        })
        self.open_projection("/dashboard/projection?deck=reset")
        projection = self.projection_handle()
        roads.wait_requests(self.service, "GET", "/dashboard/projection")
        # The load has failed once the engine shows its error text.
        self.switch_to(projection)
        self.session.wait_for_script(
            "return location.href === 'about:blank' && document.body !== null && document.body.innerText.trim() !== ''",
            what="the engine's error page in the projection window")

        # A window whose load failed is reused; the command answers without
        # waiting for the slow page, and the dashboard keeps its bridge.
        self.open_projection("/dashboard/projection?deck=slow")
        harness.wait_for(lambda: any(r["query"].startswith("deck=slow") for r in roads.requests(self.service)),
                         what="the slow projection request")
        self.assertEqual(sorted(self.handles()), sorted([self.main, projection]))
        self.assertEqual(self.session.invoke("plugin:app|version"), {"ok": "0.1.0"})
        self.assertEqual(self.session.url, self.origin + "/dashboard/decks/12?desktop=1")
        self.switch_to(projection)
        self.wait_for_url(self.origin + "/dashboard/projection?deck=slow&desktop=1&mode=extend")
        self.assertEqual(self.session.title, "Slow projection")

        self.open_projection("/dashboard/projection?deck=broken")
        self.switch_to(projection)
        self.wait_for_url(self.origin + "/dashboard/projection?deck=broken&desktop=1&mode=extend")
        self.assertIn("Server Error", self.session.execute("return document.body.innerText"))
        self.assertEqual(len(harness.x_windows(self.display, TITLE)), 1)
        self.assertEqual(len(self.handles()), 2)

    def test_the_page_can_close_its_projection_window(self):
        self.open_projection("/dashboard/projection")
        projection = self.projection_handle()
        self.switch_to(projection)
        self.wait_for_url(self.origin + "/dashboard/projection?desktop=1&mode=extend")
        # Closed after the command has answered, so the driver is not left
        # waiting on a window that is gone.
        self.session.execute("setTimeout(() => window.close(), 0)")
        self.switch_to(self.main)
        harness.wait_for(lambda: self.handles() == [self.main], what="the page to close its window")
        self.assertEqual(harness.x_windows(self.display, TITLE), [])

    def test_signed_out_address_in_the_projection_window_turns_only_that_window(self):
        self.open_projection("/dashboard/projection")
        projection = self.projection_handle()
        self.switch_to(projection)
        self.wait_for_url(self.origin + "/dashboard/projection?desktop=1&mode=extend")
        self.session.execute("location.href = arguments[0]", self.origin + "/desktop/auth/logged-out")
        self.wait_for_url(roads.SIGN_IN)
        self.switch_to(self.main)
        self.assertEqual(self.session.url, self.origin + "/dashboard/decks/12?desktop=1")

    def test_service_page_in_the_projection_window_marks_a_service_page_as_showing(self):
        self.open_projection("/dashboard/projection")
        projection = self.projection_handle()
        # The main window leaves the service, which clears the flag; then
        # only the projection window's navigation can set it again.
        self.session.navigate("tamsy://localhost/index.html")
        self.wait_for_url("tamsy://localhost/index.html")
        self.switch_to(projection)
        self.session.execute("location.href = arguments[0]", self.origin + "/dashboard/projection?deck=2")
        self.wait_for_url(self.origin + "/dashboard/projection?deck=2")
        # With the flag set, two failed probes send the main window offline.
        roads.control(self.service, "/__control/down")
        self.switch_to(self.main)
        self.wait_for_url("tamsy://localhost/?offline=1")

    def test_a_foreign_dashboard_framing_the_service_projects_at_the_service_origin(self):
        foreign = "https://localhost:%d" % self.service.port
        self.service.page("/dashboard/framing", '<!doctype html><iframe id="inner" src="%s/dashboard/inner"></iframe>'
                          % self.origin)
        self.session.navigate(foreign + "/dashboard/framing")
        self.wait_for_url(foreign + "/dashboard/framing")
        self.session.switch_to_frame(self.session.find("#inner"))
        self.session.wait_for_script("return document.readyState === 'complete'", what="the service frame")
        # The frame is of the service origin, so the call is allowed; the
        # foreign page around it lends the projection no origin.
        answer = self.session.invoke_from_frame("open_projection_window",
                                                {"projectionUrl": "/dashboard/projection?deck=9"})
        self.assertEqual(answer, {"kind": "r", "body": "null"})
        self.session.switch_to_top()
        self.switch_to(self.projection_handle())
        self.wait_for_url(self.origin + "/dashboard/projection?deck=9&desktop=1&mode=extend")

    def test_window_commands_from_the_projection_window_navigate_that_window(self):
        self.open_projection("/dashboard/projection")
        projection = self.projection_handle()
        rows = [
            ("open_dashboard", {"returnTo": "/dashboard/decks/3"}, self.origin + "/dashboard/decks/3?desktop=1"),
            ("open_handoff", {"handoffUrl": self.origin + "/desktop/auth/callback?token=p"}, self.origin + "/dashboard"),
        ]
        for command, args, shown in rows:
            with self.subTest(command=command):
                self.switch_to(projection)
                self.session.navigate(self.origin + "/dashboard/projection?deck=1")
                self.wait_for_url(self.origin + "/dashboard/projection?deck=1")
                self.assertEqual(self.session.invoke(command, args), {"ok": None})
                self.wait_for_url(shown)
                self.switch_to(self.main)
                self.assertEqual(self.session.url, self.origin + "/dashboard/decks/12?desktop=1")

    def test_called_from_the_local_page_projects_at_the_service_origin(self):
        self.session.navigate("tamsy://localhost/index.html")
        self.wait_for_url("tamsy://localhost/index.html")
        self.open_projection("/dashboard/projection?deck=5")
        self.switch_to(self.projection_handle())
        self.wait_for_url(self.origin + "/dashboard/projection?deck=5&desktop=1&mode=extend")


class DummyXorg:
    """Xorg with the dummy video driver and two 1920 x 1080 outputs side by
    side. Raises unittest.SkipTest with the reason when it cannot be set up."""

    MODE = "1920x1080_projection"

    def __init__(self, workdir):
        self.server = None
        if not shutil.which("Xorg") or not shutil.which("xrandr"):
            raise unittest.SkipTest("Xorg or xrandr is not installed")
        os.makedirs(workdir, exist_ok=True)
        config = os.path.join(workdir, "xorg.conf")
        with open(config, "w") as f:
            f.write(
                'Section "Device"\n  Identifier "dummy"\n  Driver "dummy"\n  VideoRam 256000\n'
                '  Option "NumHeads" "2"\nEndSection\n'
                'Section "Monitor"\n  Identifier "monitor"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n'
                'EndSection\n'
                'Section "Screen"\n  Identifier "screen"\n  Device "dummy"\n  Monitor "monitor"\n'
                '  DefaultDepth 24\n  SubSection "Display"\n    Depth 24\n    Virtual 3840 1080\n'
                '  EndSubSection\nEndSection\n')
        configdir = os.path.join(workdir, "xorg.conf.d")
        os.makedirs(configdir, exist_ok=True)
        self.log = os.path.join(workdir, "xorg.log")
        try:
            self.server = harness.XServer(
                ["Xorg", "-config", config, "-configdir", configdir, "-logfile", self.log,
                 "-nolisten", "tcp", "-noreset", "+extension", "RANDR"])
        except (OSError, RuntimeError) as error:
            raise unittest.SkipTest("Xorg with the dummy driver did not start: %s (see its log %s)"
                                    % (error, self.log))
        self.display = self.server.display
        try:
            self.xrandr("--newmode", self.MODE, "173.00", "1920", "2048", "2248", "2576",
                        "1080", "1083", "1088", "1120", "-hsync", "+vsync")
            for output in ("DUMMY0", "DUMMY1"):
                self.xrandr("--addmode", output, self.MODE)
            self.xrandr("--fb", "3840x1080", "--output", "DUMMY0", "--mode", self.MODE, "--pos", "0x0",
                        "--output", "DUMMY1", "--mode", self.MODE, "--pos", "1920x0")
            monitors = self.xrandr("--listmonitors")
        except subprocess.CalledProcessError as error:
            self.close()
            raise unittest.SkipTest("xrandr could not set up two outputs: %s" % (error.stderr or error).strip())
        if not monitors.startswith("Monitors: 2"):
            self.close()
            raise unittest.SkipTest("the dummy X server reports %r instead of two monitors" % monitors.splitlines()[0])

    def xrandr(self, *args):
        return subprocess.run(["xrandr", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, check=True).stdout

    def close(self):
        if self.server:
            self.server.close()


class TwoMonitorTest(ProjectionCase):
    def setUp(self):
        super().setUp()
        try:
            xserver = DummyXorg(tempfile.mkdtemp(prefix="xorg-", dir=self.workdir))
        except unittest.SkipTest as reason:
            print("skipping the two-monitor case: %s" % reason, flush=True)
            raise
        self.addCleanup(xserver.close)
        self.start(self.program(xserver=xserver))
        self.open_dashboard()

    def test_covers_the_other_monitor(self):
        main = self.session.window_rect()
        # The monitor the dashboard stands on: the one holding most of it.
        on_second = main["x"] + main["width"] / 2 >= 1920
        self.open_projection("/dashboard/projection?deck=12")
        self.switch_to(self.projection_handle())
        self.wait_for_url(self.origin + "/dashboard/projection?deck=12&desktop=1&mode=extend")
        expected = (0 if on_second else 1920, 0, 1920, 1080)
        (window_id, *geometry), = self.projection_x_window()
        self.assertEqual(tuple(geometry), expected)
        self.assertEqual(harness.motif_decorations(self.display, window_id), 0)


if __name__ == "__main__":
    harness.main()
