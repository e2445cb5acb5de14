"""The navigation policy and the hand-off and dashboard commands, in the real
program against the fake service."""

import urllib.parse

import harness
from harness import roads

OFFLINE = "tamsy://localhost/?offline=1"
UNTRUSTED = "The desktop login handoff URL is not trusted."


def window_error(message):
    return {"error": {"errors": None, "message": message, "status": None}}


class NavigationTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.program_context = self.program()
        self.session = self.program_context.__enter__().session
        self.addCleanup(self.program_context.__exit__, None, None, None)
        self.origin = self.service.origin
        self.wait_for_url("tamsy://localhost/index.html")

    def requests(self, path):
        return roads.requests(self.service, "GET", path)

    def wait_for_url(self, url):
        roads.wait_loaded_from(self.session, url)

    def handles(self):
        return self.session.cmd("GET", "/window/handles")

    def test_signed_out_address_turns_into_the_sign_in_page_in_the_same_window(self):
        roads.script_signed_out_page(self.service)
        self.session.navigate(self.origin + "/dashboard")
        self.wait_for_url(self.origin + "/dashboard")
        window = self.session.cmd("GET", "/window")
        for suffix in ("?reason=expired", "#top"):
            with self.subTest(suffix=suffix):
                self.session.navigate(self.origin + "/dashboard")
                self.wait_for_url(self.origin + "/dashboard")
                self.session.execute("location.href = arguments[0]", self.origin + "/desktop/auth/logged-out" + suffix)
                self.wait_for_url(roads.SIGN_IN)
        self.assertEqual(self.handles(), [window])
        self.assertFalse(roads.signed_out_page_shown(self.service))

    def test_signed_out_path_with_a_trailing_slash_is_an_ordinary_service_page(self):
        self.session.execute("location.href = arguments[0]", self.origin + "/desktop/auth/logged-out/")
        self.wait_for_url(self.origin + "/desktop/auth/logged-out/")

    def test_another_site_after_a_service_page_keeps_the_service_marked_as_showing(self):
        self.session.navigate(self.origin + "/dashboard")
        self.wait_for_url(self.origin + "/dashboard")
        other_site = "https://localhost:%d/" % self.service.port
        self.session.execute("location.href = arguments[0]", other_site)
        self.wait_for_url(other_site)
        # The flag stayed set, so the monitor keeps probing: two failures
        # send the window offline.
        roads.control(self.service, "/__control/down")
        self.wait_for_url("tamsy://localhost/?offline=1")

    def test_the_local_page_after_a_dashboard_stops_the_probes(self):
        dashboard = self.origin + "/dashboard"
        self.session.navigate(dashboard)
        self.wait_for_url(dashboard)

        def away():
            # The sign-in address: its page sends no probe of its own.
            self.session.navigate(roads.SIGN_IN)
            self.wait_for_url(roads.SIGN_IN)

        def back():
            self.session.navigate(dashboard)
            self.wait_for_url(dashboard)

        self.assertEqual(roads.probes_while_away(self.service, away, back), [])

    def wait_offline(self, return_to):
        shown = roads.wait_screen(self.session, lambda s: (s["loaded_from"] or "").startswith(OFFLINE),
                                  "the offline page")
        self.assertIn(urllib.parse.urlencode({"return_to": return_to}), shown["loaded_from"])

    def test_a_dashboard_shown_again_from_history_counts_as_showing(self):
        # Shown again from history, the dashboard comes without an answer
        # of the service; it still counts, so the monitor probes and, the
        # service down, sends the window offline.
        dashboard = self.origin + "/dashboard/decks/4"
        self.session.navigate(roads.SIGN_IN)
        self.wait_for_url(roads.SIGN_IN)
        self.session.navigate(dashboard)
        self.wait_for_url(dashboard)
        self.session.navigate(roads.SIGN_IN)
        self.wait_for_url(roads.SIGN_IN)
        loads = len(self.requests("/dashboard/decks/4"))
        self.session.cmd("POST", "/back", {})
        self.wait_for_url(dashboard)
        roads.control(self.service, "/__control/down")
        self.wait_offline(dashboard)
        # Shown from history indeed: the service was not asked again.
        self.assertEqual(len(self.requests("/dashboard/decks/4")), loads)

    def test_a_dashboard_whose_connection_fails_counts_as_showing(self):
        # The engine shows its error page for the address, with no answer
        # of the service: it counts as the service showing.
        dashboard = self.origin + "/dashboard/cut"
        self.service.script({"GET /dashboard/cut": {"reset": "before_head"}})
        self.session.navigate(roads.SIGN_IN)
        self.wait_for_url(roads.SIGN_IN)
        self.session.navigate(dashboard)
        self.session.wait_for_script(
            "return location.href === 'about:blank' && document.body !== null && document.body.innerText.trim() !== ''",
            what="the engine's error page")
        self.assertEqual(self.session.url, dashboard)
        roads.control(self.service, "/__control/down")
        self.wait_offline(dashboard)

    def test_handoff_reaches_the_callback_with_its_query(self):
        handoff = self.origin + "/desktop/auth/callback?token=abc&next=%2Fdashboard"
        self.assertEqual(self.session.invoke("open_handoff", {"handoffUrl": handoff}), {"ok": None})
        # The fake service's callback answers with a redirect to the dashboard.
        self.wait_for_url(self.origin + "/dashboard")
        callbacks = self.requests("/desktop/auth/callback")
        self.assertEqual([c["query"] for c in callbacks], ["token=abc&next=%2Fdashboard"])

    def test_untrusted_handoff_is_refused_and_nothing_navigates(self):
        http_origin = "http://127.0.0.1:%d" % self.service.port
        cases = [
            ("/desktop/auth/callback", window_error("relative URL without a base")),
            (http_origin + "/desktop/auth/callback", window_error(UNTRUSTED)),
            (self.origin + "/desktop/auth/callback/", window_error(UNTRUSTED)),
            (self.origin + "/desktop/auth/%63allback", window_error(UNTRUSTED)),
            ("https://localhost:%d/desktop/auth/callback" % self.service.port, window_error(UNTRUSTED)),
        ]
        for handoff, answer in cases:
            with self.subTest(handoff=handoff):
                self.assertEqual(self.session.invoke("open_handoff", {"handoffUrl": handoff}), answer)
        self.assertEqual(self.session.url, "tamsy://localhost/index.html")
        self.assertEqual(self.requests("/desktop/auth/callback"), [])

    def test_open_dashboard_goes_to_the_stored_path(self):
        stored = "/dashboard/decks/7?tab=2"
        self.session.execute("localStorage.setItem('tamsy-corvel:desktop:dashboard-return-to', arguments[0])", stored)
        answer = self.session.execute_async(
            "const done = arguments[arguments.length - 1];"
            "const stored = localStorage.getItem('tamsy-corvel:desktop:dashboard-return-to');"
            "window.__TAMSY_CORVEL__.core.invoke('open_dashboard', {returnTo: stored})"
            ".then(v => done({ok: v === undefined ? null : v}), e => done({error: e}));")
        self.assertEqual(answer, {"ok": None})
        self.wait_for_url(self.origin + "/dashboard/decks/7?tab=2&desktop=1")

    def test_open_dashboard_falls_back_to_the_default_dashboard(self):
        for return_to in (None, "https://example.com/dashboard", "/settings"):
            with self.subTest(return_to=return_to):
                self.session.navigate("tamsy://localhost/index.html")
                self.wait_for_url("tamsy://localhost/index.html")
                self.assertEqual(self.session.invoke("open_dashboard", {"returnTo": return_to}), {"ok": None})
                self.wait_for_url(self.origin + "/dashboard?desktop=1")


if __name__ == "__main__":
    harness.main()
