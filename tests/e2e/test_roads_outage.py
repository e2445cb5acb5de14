"""The road of an outage: the service goes away while a dashboard shows; after
two failed probes the window shows the offline overlay and keeps the
dashboard address; when the service is back the window returns there."""

import urllib.parse

import harness
from harness import roads

# Keeps, in the local origin's storage, every text the start-up screen shows
# from now on: the page is gone once the window is back at the dashboard.
RECORD_STARTUP_TEXTS = """
const record = () => {
  const status = document.querySelector('main.startup-shell [role=status]');
  const seen = JSON.parse(localStorage.getItem('__e2e_startup_texts') || '[]');
  if (status && !seen.includes(status.innerText.trim())) {
    seen.push(status.innerText.trim());
    localStorage.setItem('__e2e_startup_texts', JSON.stringify(seen));
  }
};
new MutationObserver(record).observe(document, {subtree: true, childList: true, characterData: true});
"""


class OutageRoadTest(harness.ServiceTestCase):
    def test_offline_overlay_keeps_the_dashboard_address_and_returns_to_it(self):
        origin = self.service.origin
        dashboard = origin + "/dashboard/decks/7?tab=2"
        with self.program() as program:
            session = program.session
            roads.sign_in(session, self.service)
            session.navigate(dashboard)
            roads.wait_loaded_from(session, dashboard)

            roads.control(self.service, "/__control/down")
            offline = "tamsy://localhost/?" + urllib.parse.urlencode({"offline": "1", "return_to": dashboard})
            # Two monitor cycles of a 5 s pause and a failed probe each.
            roads.wait_loaded_from(session, offline)
            shown = roads.wait_screen(session, lambda s: s["account"] and s["overlay"],
                                      "the offline overlay over the account screen")
            self.assertIn("No internet found", shown["overlay"])
            self.assertIn("Dashboard protected", shown["overlay"])
            self.assertEqual(shown["url"], "tamsy://localhost/")
            self.assertEqual(roads.storage(session).get(roads.RETURN_TO_KEY), dashboard)
            self.assertEqual(session.execute(
                "return document.querySelector('.offline-overlay').getAttribute('aria-label')"),
                "No internet connection")

            session.execute(RECORD_STARTUP_TEXTS)
            seen_before = len(roads.requests(self.service))
            roads.control(self.service, "/__control/up")
            shown = roads.wait_loaded_from(session, dashboard + "&desktop=1")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
            back = [r for r in roads.requests(self.service)[seen_before:] if r["method"] == "GET"]
            self.assertEqual([(r["path"], r["query"]) for r in back][:1], [("/dashboard/decks/7", "tab=2&desktop=1")])
            self.assertEqual(len(roads.requests(self.service, "POST")), 1, "no second sign-in")

            # On its way back the page said what it was doing.
            session.navigate(roads.LOCAL_PAGE)
            texts = session.execute("return JSON.parse(localStorage.getItem('__e2e_startup_texts') || '[]')")
            self.assertEqual(texts, ["Opening dashboard"])

    def test_a_faulty_service_sends_the_window_offline_and_back_again(self):
        # A service that is up but fails its probes: the monitor counts each
        # kind of failure, and the page's own checks see them too.
        origin = self.service.origin
        with self.program() as program:
            session = program.session
            roads.sign_in(session, self.service)
            for number, (name, fault) in enumerate(roads.PROBE_FAULTS, start=1):
                with self.subTest(fault=name):
                    dashboard = origin + "/dashboard/decks/%d" % number
                    session.navigate(dashboard)
                    roads.wait_loaded_from(session, dashboard)

                    seen_before = len(roads.requests(self.service))
                    self.service.script({"HEAD /": fault})
                    offline = "tamsy://localhost/?" + urllib.parse.urlencode(
                        {"offline": "1", "return_to": dashboard})
                    roads.wait_loaded_from(session, offline)
                    shown = roads.wait_screen(session, lambda s: s["account"] and s["overlay"],
                                              "the offline overlay over the account screen")
                    self.assertIn("No internet found", shown["overlay"])
                    self.assertEqual(roads.storage(session).get(roads.RETURN_TO_KEY), dashboard)
                    probes = [r for r in roads.requests(self.service)[seen_before:]
                              if (r["method"], r["path"]) == ("HEAD", "/")]
                    self.assertGreaterEqual(len(probes), 2)
                    self.assertEqual({roads.header(r, "User-Agent") for r in probes}, {"TamsyCorvel Desktop"})

                    self.service.script({"HEAD /": {"status": 200}})
                    shown = roads.wait_loaded_from(session, dashboard + "?desktop=1")
                    self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
                    self.assertIsNone(shown["overlay"])
            self.assertEqual(len(roads.requests(self.service, "POST")), 1, "no second sign-in")


if __name__ == "__main__":
    harness.main()
