"""The connectivity monitor as the program wires it: a probe about every five
seconds while a dashboard shows, each probe given five seconds, and the
window sent offline after the second failure in a row."""

import time

import harness
from harness import roads

LOCAL = "tamsy://localhost/"


class MonitorTimingTest(harness.ServiceTestCase):
    def probes_since(self, since):
        return [r["time"] for r in roads.requests(self.service, "HEAD", "/") if r["time"] > since]

    def seconds_offline_after_the_last_answered_probe(self, fault):
        """Waits for three answered probes of a dashboard, starts `fault` right
        after the last, and returns the probes' spacing and the time from that
        last answered probe until the window shows the offline page."""
        with self.program() as program:
            session = program.session
            roads.sign_in(session, self.service)
            shown_at = time.monotonic()
            probes = harness.wait_for(lambda: len(self.probes_since(shown_at)) >= 3 and self.probes_since(shown_at),
                                      timeout=roads.LONG, what="three probes of the dashboard")
            # Seen moments after it was answered: the fault is in place long
            # before the next probe.
            last = probes[-1]
            fault()
            harness.wait_for(lambda: session.url.startswith(LOCAL), timeout=roads.LONG, interval=0.1,
                             what="the offline page")
            offline_after = time.monotonic() - last
            spacing = [b - a for a, b in zip(probes, probes[1:])]
            print("probe spacing %s s, offline %.1f s after the last answered probe"
                  % (["%.1f" % gap for gap in spacing], offline_after), flush=True)
            return spacing, offline_after

    def test_a_refusing_service_is_given_up_after_two_cycles(self):
        spacing, offline_after = self.seconds_offline_after_the_last_answered_probe(
            lambda: roads.control(self.service, "/__control/down"))
        for gap in spacing:
            self.assertTrue(4 <= gap <= 7, spacing)
        self.assertTrue(9 <= offline_after <= 14, offline_after)

    def test_a_probe_that_never_answers_is_given_five_seconds(self):
        spacing, offline_after = self.seconds_offline_after_the_last_answered_probe(
            lambda: self.service.script({"HEAD /": {"delay_head": 60}}))
        for gap in spacing:
            self.assertTrue(4 <= gap <= 7, spacing)
        self.assertTrue(18 <= offline_after <= 28, offline_after)


if __name__ == "__main__":
    harness.main()
