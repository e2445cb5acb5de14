"""Pages of the service origin and of other origins, and the frames inside
them: each call is judged by the origin of the frame that makes it."""

import harness

EARLY_PAGE = """<!doctype html><html><head><script>
window.seenAtStart = typeof window.__TAMSY_CORVEL__;
window.seenInvoke = window.__TAMSY_CORVEL__ && typeof window.__TAMSY_CORVEL__.core.invoke;
</script></head><body><p id="text">early</p></body></html>"""


def frame_page(src):
    return ('<!doctype html><html><body><iframe id="inner" src="%s"></iframe></body></html>' % src)


class BridgeAccessTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.other_origin = "https://localhost:%d" % self.service.port
        self.service.page("/dashboard/early", EARLY_PAGE)
        self.service.page("/dashboard/frames/other", frame_page(self.other_origin + "/inner"))
        self.service.page("/dashboard/frames/same", frame_page(self.service.origin + "/inner"))
        self.service.page("/dashboard/frames/sandboxed",
                          '<!doctype html><iframe id="inner" sandbox="allow-scripts" src="%s/inner"></iframe>'
                          % self.service.origin)
        self.service.page("/inner", "<!doctype html><p>inner</p>")
        self.service.page("/elsewhere", EARLY_PAGE)

    def open(self, session, url):
        session.navigate(url)
        harness.wait_for(lambda: session.url == url, what=url)
        session.wait_for_script("return document.readyState === 'complete'", what="the page at " + url)

    def test_service_page_finds_the_api_before_its_scripts_and_may_call(self):
        with self.program() as program:
            session = program.session
            self.open(session, self.service.origin + "/dashboard/early")
            self.assertEqual(session.execute("return [window.seenAtStart, window.seenInvoke]"),
                             ["object", "function"])
            self.assertEqual(session.invoke("plugin:app|identifier"), {"ok": "app.tamsycorvel.desktop"})

    def test_page_of_another_origin_is_refused(self):
        # The access check comes before the arguments are read: arguments
        # that are no object, or of the wrong type, get the same refusal.
        cases = [
            ("plugin:app|version", {}),
            ("open_dashboard", {}),
            ("open_dashboard", [1]),
            ("open_dashboard", "text"),
            ("open_dashboard", {"returnTo": 5}),
        ]
        with self.program() as program:
            session = program.session
            self.open(session, self.other_origin + "/elsewhere")
            self.assertEqual(session.execute("return window.seenAtStart"), "object")
            for command, args in cases:
                with self.subTest(command=command, args=args):
                    self.assertEqual(session.invoke(command, args),
                                     {"error": "Command %s not allowed by the access table" % command})

    def test_frames_are_judged_by_their_own_origin(self):
        cases = [
            ("same", "r", '"0.1.0"'),
            ("other", "t", "Command plugin:app|version not allowed by the access table"),
            ("sandboxed", "t", "Command plugin:app|version not allowed by the access table"),
        ]
        with self.program() as program:
            session = program.session
            for name, kind, body in cases:
                with self.subTest(frame=name):
                    self.open(session, self.service.origin + "/dashboard/frames/" + name)
                    frame = harness.wait_for(lambda: session.find("#inner"), what="the iframe")
                    session.switch_to_frame(frame)
                    session.wait_for_script("return document.readyState === 'complete'", what="the frame")
                    self.assertEqual(session.invoke_from_frame("plugin:app|version"), {"kind": kind, "body": body})
                    session.switch_to_top()
                    # The page that holds the frame is still allowed.
                    self.assertEqual(session.invoke("plugin:app|version"), {"ok": "0.1.0"})


if __name__ == "__main__":
    harness.main()
