"""Whether a page of the service counts as showing follows what the window
shows, not what it was answered: an answer of the service that never shows
(no content, a refused download) leaves the connectivity monitor as it
was, and so does a load that a later one replaces."""

import harness
from harness import roads

FOREIGN = "<!doctype html><title>foreign</title><p>Another site.</p>"

NEVER_SHOWN = [
    ("no content", "/never-shown/no-content", {"status": 204}),
    ("reset content", "/never-shown/reset-content", {"status": 205}),
    ("a download", "/never-shown/download",
     {"headers": [["Content-Type", "application/octet-stream"],
                  ["Content-Disposition", 'attachment; filename="report.bin"']],
      "body": "not for the window"}),
]


class FlagFollowsCommitsTest(harness.ServiceTestCase):
    def test_answers_that_never_show_leave_the_service_unwatched(self):
        foreign = "https://localhost:%d/foreign/page" % self.service.port
        dashboard = self.service.origin + "/dashboard"
        self.service.script({"GET " + path: answer for _, path, answer in NEVER_SHOWN})
        self.service.page("/foreign/page", FOREIGN)
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            session.navigate(dashboard)
            roads.wait_loaded_from(session, dashboard)
            for name, path, _ in NEVER_SHOWN:
                with self.subTest(answer=name):
                    # The sign-in page (which sends no probe) clears the
                    # flag; then another site asks for a service address
                    # whose answer never shows: a monitor that took the
                    # service for shown would probe while it stands.
                    def away():
                        session.navigate(roads.SIGN_IN)
                        roads.wait_loaded_from(session, roads.SIGN_IN)
                        session.navigate(foreign)
                        harness.wait_for(lambda: session.title == "foreign", what="the other site")
                        seen = len(roads.requests(self.service, "GET", path))
                        session.execute("location.href = arguments[0]", self.service.origin + path)
                        roads.wait_requests(self.service, "GET", path, seen + 1)
                        self.assertEqual((session.url, session.title), (foreign, "foreign"))

                    def back():
                        session.navigate(dashboard)
                        roads.wait_loaded_from(session, dashboard)

                    self.assertEqual(roads.probes_while_away(self.service, away, back), [])


if __name__ == "__main__":
    harness.main()
