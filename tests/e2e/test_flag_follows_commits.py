"""Whether a page of the service counts as showing follows what the window
shows, not what it was answered: an answer of the service that never shows
(no content, a refused download) leaves the connectivity monitor as it
was, and so does a load that a later one replaces."""

import time

import harness
from harness import roads

OFFLINE = "tamsy://localhost/?offline=1"
# The monitor's pause between cycles, in seconds.
MONITOR_PAUSE = 5

FOREIGN = "<!doctype html><title>foreign</title><p>Another site.</p>"

NEVER_SHOWN = [
    ("no content", "/never-shown/no-content", {"status": 204}),
    ("reset content", "/never-shown/reset-content", {"status": 205}),
    ("a download", "/never-shown/download",
     {"headers": [["Content-Type", "application/octet-stream"],
                  ["Content-Disposition", 'attachment; filename="report.bin"']],
      "body": "not for the window"}),
]


def probes(service):
    return roads.requests(service, "HEAD", "/")


class FlagFollowsCommitsTest(harness.ServiceTestCase):
    def monitor_cycle(self, session):
        """The monitor's cycle as this machine runs it now: the time between
        two of its probes while a service page shows."""
        session.navigate(self.service.origin + "/dashboard")
        seen = len(probes(self.service))
        found = roads.wait_requests(self.service, "HEAD", "/", seen + 2)
        return found[-1]["time"] - found[-2]["time"]

    def test_answers_that_never_show_leave_the_service_unwatched(self):
        foreign = "https://localhost:%d/foreign/page" % self.service.port
        self.service.script({"GET " + path: answer for _, path, answer in NEVER_SHOWN})
        self.service.page("/foreign/page", FOREIGN)
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            cycle = self.monitor_cycle(session)
            self.assertGreaterEqual(cycle, MONITOR_PAUSE - 0.5)

            # Nothing of the service shows: the local page, then another site.
            session.navigate(roads.LOCAL_PAGE)
            roads.wait_account_form(session)
            session.navigate(foreign)
            self.service.script({"HEAD /": {"status": 503}})
            seen = len(probes(self.service))
            for name, path, _ in NEVER_SHOWN:
                with self.subTest(answer=name):
                    session.execute("location.href = arguments[0]", self.service.origin + path)
                    roads.wait_requests(self.service, "GET", path)
            # Three cycles, as long as they take here: a monitor that took
            # the service for shown would have probed in each of them and
            # sent the window offline after the second.
            time.sleep(3 * cycle + 1)
            self.assertEqual(probes(self.service)[seen:], [])
            self.assertEqual((session.url, session.title), (foreign, "foreign"))

            # The monitor ran all along: a service page that shows is watched.
            session.navigate(self.service.origin + "/dashboard")
            roads.wait_screen(session, lambda s: s["loaded_from"].startswith(OFFLINE), "the offline page")
            self.assertGreaterEqual(len(probes(self.service)[seen:]), 2)


if __name__ == "__main__":
    harness.main()
