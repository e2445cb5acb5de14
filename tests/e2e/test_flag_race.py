"""A service page that asks for the signed-out address and, a few
milliseconds later, from a frame, for another site's address that answers
with no content: whichever load wins, the window ends either on the sign-in
page or on the dashboard with the monitor still watching it, so that a
failing probe sends it offline. It never stays on a service page that the
monitor has stopped watching."""

import harness
from harness import roads

OFFLINE = "tamsy://localhost/?offline=1"
# How long after the signed-out address the frame asks for the other one.
# Around 5 to 7 ms the second load comes here after the signed-out answer
# and before the sign-in page shows; spread, since that moment moves with
# the machine's load.
DELAYS_MS = [1 + 2 * (run % 10) for run in range(20)]

RACE = """<!doctype html><title>race</title><body><p>Dashboard</p>
<iframe id="inner" src="/dashboard/race-frame" onload="document.title = 'ready'"></iframe>
<script>
function race(delay) {
  document.getElementById('inner').contentWindow.later(delay);
  location.href = '/desktop/auth/logged-out';
}
</script></body>"""

# Asks its top frame for another site's address that answers 204, `delay` ms
# after it is told.
FRAME = """<!doctype html><script>
function later(delay) { setTimeout(() => { top.location.href = '%s'; }, delay); }
</script>"""


class FlagRaceTest(harness.ServiceTestCase):
    def test_the_window_ends_signed_out_or_watched(self):
        race = self.service.origin + "/dashboard/race"
        self.service.page("/dashboard/race", RACE)
        elsewhere = "https://localhost:%d/elsewhere/no-content" % self.service.port
        self.service.page("/dashboard/race-frame", FRAME % elsewhere)
        self.service.script({"GET /elsewhere/no-content": {"status": 204}})
        roads.script_signed_out_page(self.service)
        outcomes = []
        with self.program() as program:
            session = program.session
            roads.wait_loaded_from(session, roads.LOCAL_PAGE)
            for run, delay in enumerate(DELAYS_MS):
                with self.subTest(run=run, delay=delay):
                    self.service.script({"HEAD /": {"status": 200}})
                    session.navigate(race)
                    harness.wait_for(lambda: session.title == "ready", what="the race page")
                    # From here on the service cannot be reached.
                    self.service.script({"HEAD /": {"status": 503}})
                    session.execute("race(arguments[0])", delay)
                    shown = roads.wait_screen(
                        session, lambda s: s["loaded_from"] == roads.SIGN_IN or s["loaded_from"].startswith(OFFLINE),
                        "the sign-in page, or the offline page after the dashboard was probed")
                    outcomes.append((delay, "signed out" if shown["loaded_from"] == roads.SIGN_IN else "watched"))
            self.assertFalse(roads.signed_out_page_shown(self.service))
        print("outcomes (delay in ms, outcome): %s" % outcomes)


if __name__ == "__main__":
    harness.main()
