"""Only a web view's main frame drives the navigation policy: what a frame
inside a page loads neither turns the window nor changes whether a page of
the service counts as showing."""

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
        self.marker = self.foreign + "/foreign/marker"
        self.service.page("/foreign/marker", "<!doctype html><title>marker</title>")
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
        # A turned window never shows its frame loaded.
        harness.wait_for(lambda: session.url != page or session.title == "framed", what="the frame of " + page)
        self.assertEqual((session.url, session.title), (page, "framed"))

    def assert_window_stays(self, session, page):
        # The frame loads a marker page next. The shell decides on the
        # frame's load before the page sees it end, so a window turned by it
        # is under way before the marker's load begins, and its frame never
        # gets to load the marker.
        session.execute("document.title = 'marking'; document.getElementById('inner').src = arguments[0]",
                        self.marker)
        harness.wait_for(lambda: session.url != page or session.title == "framed", what="the marker in " + page)
        self.assertEqual((session.url, session.title), (page, "framed"))

    def test_a_frames_navigation_never_turns_the_window(self):
        with self.program() as program:
            session = program.session
            for kind, outers in self.outer.items():
                for outer_kind, page in outers.items():
                    with self.subTest(frame=kind, page=outer_kind):
                        self.show_framed(session, page)
                        self.assert_window_stays(session, page)

    def test_a_frame_leaves_the_service_marked_as_it_was(self):
        with self.program() as program:
            session = program.session
            dashboard = self.service.origin + "/dashboard"
            session.navigate(dashboard)
            roads.wait_loaded_from(session, dashboard)

            # Nothing of the service shows but a frame: the monitor never
            # probes.
            def away():
                session.navigate(roads.SIGN_IN)  # a local page that sends no probe of its own
                roads.wait_loaded_from(session, roads.SIGN_IN)
                self.show_framed(session, self.outer["a service page"]["foreign page"])

            def back():
                session.navigate(dashboard)
                roads.wait_loaded_from(session, dashboard)

            self.assertEqual(roads.probes_while_away(self.service, away, back), [])

            # A dashboard holding a frame of the local page still counts as
            # the service showing: the monitor sends it offline.
            page = self.outer["the local page"]["service page"]
            self.show_framed(session, page)
            roads.control(self.service, "/__control/down")
            shown = roads.wait_screen(session, lambda s: s["loaded_from"].startswith("tamsy://localhost/?offline=1"),
                                      "the offline page")
            self.assertIn("return_to=", shown["loaded_from"])


if __name__ == "__main__":
    harness.main()
