"""Only a web view's main frame drives the navigation policy: what a frame
inside a page loads neither turns the window nor changes whether a page of
the service counts as showing."""

import time

import harness
from harness import roads

LOCAL = "tamsy://localhost/"

# Says when its frame has loaded.
FRAMING = """<!doctype html><title>framing</title><body>
<iframe id="inner" src="%s" onload="document.title = 'framed'"></iframe></body>"""


class FramesTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.foreign = "https://localhost:%d" % self.service.port
        self.inner = {
            "the signed-out address": self.service.origin + "/desktop/auth/logged-out",
            "a service page": self.service.origin + "/dashboard/inner",
            "the local page": LOCAL,
        }
        self.outer = {}
        for kind, address in self.inner.items():
            name = kind.replace(" ", "-")
            self.service.page("/dashboard/framing/" + name, FRAMING % address)
            self.service.page("/foreign/framing/" + name, FRAMING % address)
            self.outer[kind] = {
                "service page": self.service.origin + "/dashboard/framing/" + name,
                "foreign page": self.foreign + "/foreign/framing/" + name,
            }

    def show_framed(self, session, page):
        session.navigate(page)
        harness.wait_for(lambda: session.title == "framed", what="the frame of " + page)

    def assert_window_stays(self, session, page):
        # A turned window would be on its way within moments of the frame's load.
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            self.assertEqual(session.url, page)
            time.sleep(0.1)

    def test_a_frames_navigation_never_turns_the_window(self):
        with self.program() as program:
            session = program.session
            for kind, outers in self.outer.items():
                for outer_kind, page in outers.items():
                    with self.subTest(frame=kind, page=outer_kind):
                        self.show_framed(session, page)
                        self.assert_window_stays(session, page)

    def test_a_frame_leaves_the_service_marked_as_it_was(self):
        roads.control(self.service, "/__control/down")  # every probe fails from now on
        with self.program() as program:
            session = program.session
            roads.wait_loaded_from(session, roads.LOCAL_PAGE)
            # Nothing of the service shows but a frame: the monitor never
            # probes, so the window stays.
            page = self.outer["a service page"]["foreign page"]
            roads.control(self.service, "/__control/up")
            self.show_framed(session, page)
            roads.control(self.service, "/__control/down")
            time.sleep(3 * 5 + 2)
            self.assertEqual(session.url, page)
            self.assertEqual(roads.requests(self.service, "HEAD", "/"), [])

            # A dashboard holding a frame of the local page still counts as
            # the service showing: the monitor sends it offline.
            roads.control(self.service, "/__control/up")
            page = self.outer["the local page"]["service page"]
            self.show_framed(session, page)
            roads.control(self.service, "/__control/down")
            shown = roads.wait_screen(session, lambda s: s["loaded_from"].startswith("tamsy://localhost/?offline=1"),
                                      "the offline page")
            self.assertIn("return_to=", shown["loaded_from"])


if __name__ == "__main__":
    harness.main()
