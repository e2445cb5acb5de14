"""A service page that asks for the signed-out address and, a few
milliseconds later, from a frame, for an address that answers with no
content: whichever load wins, the window ends either on the sign-in page
or on the dashboard with the monitor still watching it, so that a failing
probe sends it offline. It never stays on a service page that the monitor
has stopped watching."""

import urllib.parse

import harness
from harness import roads

SIGN_IN = "tamsy://localhost/?desktop_logged_out=1"
OFFLINE = "tamsy://localhost/?offline=1"
RUNS = 20

RACE = """<!doctype html><title>race</title><body><p>Dashboard</p>
<iframe id="inner" src="/dashboard/race-frame" onload="document.title = 'ready'"></iframe>
<script>
function race() {
  document.getElementById('inner').contentWindow.later();
  location.href = '/desktop/auth/logged-out';
}
</script></body>"""

# Asks its top frame for an address that answers 204, 7 ms after it is told.
FRAME = """<!doctype html><script>
function later() { setTimeout(() => { top.location.href = '/no-content'; }, 7); }
</script>"""


class FlagRaceTest(harness.ServiceTestCase):
    def test_the_window_ends_signed_out_or_watched(self):
        race = self.service.origin + "/dashboard/race"
        self.service.page("/dashboard/race", RACE)
        self.service.page("/dashboard/race-frame", FRAME)
        self.service.script({"GET /no-content": {"status": 204}})
        roads.script_signed_out_page(self.service)
        outcomes = []
        with self.program() as program:
            session = program.session
            roads.wait_loaded_from(session, roads.LOCAL_PAGE)
            for run in range(RUNS):
                with self.subTest(run=run):
                    self.service.script({"HEAD /": {"status": 200}})
                    session.navigate(race)
                    harness.wait_for(lambda: session.title == "ready", what="the race page")
                    # From here on the service cannot be reached.
                    self.service.script({"HEAD /": {"status": 503}})
                    session.execute("race()")
                    shown = roads.wait_screen(
                        session, lambda s: s["loaded_from"] == SIGN_IN or s["loaded_from"].startswith(OFFLINE),
                        "the sign-in page, or the offline page after the dashboard was probed")
                    if shown["loaded_from"] == SIGN_IN:
                        outcomes.append("signed out")
                    else:
                        # Sent offline from the dashboard, which it would return to.
                        query = urllib.parse.parse_qs(urllib.parse.urlsplit(shown["loaded_from"]).query)
                        self.assertEqual(query.get("return_to"), [race])
                        outcomes.append("watched")
            self.assertFalse(roads.signed_out_page_shown(self.service))
        print("outcomes: %d signed out, %d watched" % (outcomes.count("signed out"), outcomes.count("watched")))


if __name__ == "__main__":
    harness.main()
