"""The road of a start: the start-up screen for at least three seconds, then
the sign-in form; with a sign-in remembered from an earlier run and the
service reachable, straight on to the dashboard."""

import os
import shutil
import struct

import harness
from harness import roads

# Notes, from as early as a test can run a script in a fresh document, what
# the start-up screen said and when the account screen first showed. On a
# busy machine the page may not have drawn anything yet when the script
# comes; the account screen must not be there already.
OBSERVE = """
const seen = window.__e2eSeen = {accountAtInstall: document.querySelector('main.desktop-shell') !== null,
                                 accountAt: null, texts: []};
const look = () => {
  const startup = document.querySelector('main.startup-shell [role=status]');
  if (startup && !seen.texts.includes(startup.innerText.trim())) seen.texts.push(startup.innerText.trim());
  if (seen.accountAt === null && document.querySelector('main.desktop-shell')) seen.accountAt = performance.now();
};
look();
new MutationObserver(look).observe(document, {subtree: true, childList: true, characterData: true});
"""


class StartRoadTest(harness.ServiceTestCase):
    def test_start_up_screen_for_three_seconds_then_the_sign_in_form(self):
        with self.program() as program:
            session = program.session
            # A fresh load, so that the observer is in place from its start.
            session.navigate(roads.LOCAL_PAGE)
            session.execute(OBSERVE)
            shown = roads.wait_account_form(session)
            seen = session.execute("return window.__e2eSeen")
            self.assertFalse(seen["accountAtInstall"], seen)
            # The start-up screen showed, and nothing else before the form.
            self.assertEqual(seen["texts"], ["Opening workspace"])
            # The page's clock starts with the document, before its timer.
            self.assertGreaterEqual(seen["accountAt"], 3000)
            self.assertEqual(shown["url"], roads.LOCAL_PAGE)
            self.assertIsNone(shown["overlay"])
            self.assertIn("Sign in to continue.", shown["text"])
            probes = roads.requests(self.service, "HEAD", "/")
            self.assertGreaterEqual(len(probes), 1)
            self.assertEqual(roads.header(probes[-1], "User-Agent"), "TamsyCorvel Desktop")
            self.assertEqual({(r["method"], r["path"]) for r in roads.requests(self.service)}, {("HEAD", "/")})

    def test_screenshot_of_the_still_sign_in_form(self):
        # The driver's screenshot waits for a painted frame, which some engine
        # settings never paint while nothing on the page moves.
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            session.wait_for_script("return document.getAnimations().length === 0",
                                    what="a page with nothing moving")
            png = session.screenshot()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", png[16:24]), (1180, 760))

    def test_remembered_sign_in_goes_straight_to_the_dashboard(self):
        origin = self.service.origin
        with self.program() as program:
            session = program.session
            roads.sign_in(session, self.service)
        self.assertEqual(len(roads.requests(self.service, "POST", "/api/desktop/auth/login")), 1)
        seen_before = len(roads.requests(self.service))

        # A second run with the same data directory.
        with self.program() as program:
            session = program.session
            shown = roads.wait_loaded_from(session, origin + "/dashboard?desktop=1")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
            later = roads.requests(self.service)[seen_before:]
            self.assertEqual(len(roads.requests(self.service, "POST")), 1, "no second sign-in")
            # The page asked whether the service answers before opening it.
            opened = [i for i, r in enumerate(later) if r["method"] == "GET" and r["path"] == "/dashboard"]
            self.assertTrue(opened, later)
            self.assertEqual(later[opened[0]]["query"], "desktop=1")
            self.assertIn(("HEAD", "/"), [(r["method"], r["path"]) for r in later[:opened[0]]])

    def test_remembered_sign_in_is_kept_whatever_the_binary_is_called(self):
        origin = self.service.origin
        with self.program() as program:
            roads.sign_in(program.session, self.service)
        renamed = os.path.join(self.workdir, "another-name")
        shutil.copy2(harness.env("TAMSY_E2E_BINARY"), renamed)
        with self.program(binary=renamed) as program:
            shown = roads.wait_loaded_from(program.session, origin + "/dashboard?desktop=1")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
        self.assertEqual(len(roads.requests(self.service, "POST")), 1, "no second sign-in")

    def test_remembered_sign_in_waits_for_a_failing_service(self):
        origin = self.service.origin
        with self.program() as program:
            session = program.session
            roads.sign_in(session, self.service)

        for name, fault in roads.PROBE_FAULTS:
            with self.subTest(fault=name):
                self.service.script({"HEAD /": fault})
                seen_before = len(roads.requests(self.service))
                with self.program() as program:
                    session = program.session
                    # Both probes of the start-up check fail: the account
                    # screen under the offline overlay, not the dashboard.
                    shown = roads.wait_screen(session, lambda s: s["account"] and s["overlay"],
                                              "the offline overlay over the account screen")
                    self.assertIn("No internet found", shown["overlay"])
                    self.assertEqual(shown["url"], roads.LOCAL_PAGE)
                    self.assertNotIn(("GET", "/dashboard"), [(r["method"], r["path"])
                                                             for r in roads.requests(self.service)[seen_before:]])

                    self.service.script({"HEAD /": {"status": 200}})
                    shown = roads.wait_loaded_from(session, origin + "/dashboard?desktop=1")
                    self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
        self.assertEqual(len(roads.requests(self.service, "POST")), 1, "no second sign-in")


if __name__ == "__main__":
    harness.main()
