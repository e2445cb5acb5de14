"""The road of an outage: the service goes away while a dashboard shows; after
two failed probes the window shows the offline overlay and keeps the
dashboard address; when the service is back the window returns there."""

import urllib.parse

import harness
from harness import roads


class OutageRoadTest(harness.ServiceTestCase):
    def test_offline_overlay_keeps_the_dashboard_address_and_returns_to_it(self):
        origin = self.service.origin
        dashboard = origin + "/dashboard/decks/7?tab=2"
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            roads.fill(session, {"email": "ann@example.test", "password": "secret"})
            roads.submit(session)
            roads.wait_loaded_from(session, origin + "/dashboard")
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

            seen_before = len(roads.requests(self.service))
            roads.control(self.service, "/__control/up")
            shown = roads.wait_loaded_from(session, dashboard + "&desktop=1")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
            back = [r for r in roads.requests(self.service)[seen_before:] if r["method"] == "GET"]
            self.assertEqual([(r["path"], r["query"]) for r in back][:1], [("/dashboard/decks/7", "tab=2&desktop=1")])
            self.assertEqual(len(roads.requests(self.service, "POST")), 1, "no second sign-in")


if __name__ == "__main__":
    harness.main()
