"""The connectivity monitor as the program wires it: a probe about every five
seconds while a dashboard shows, each probe given five seconds, and the
window sent offline after the second failure in a row.

The lower bounds below are ones the program cannot go under however busy
the machine (a sleep and a time limit only ever end late); the upper ones
leave room for a machine three times oversubscribed; both stay clear of what
the faults they catch give: no pause, a probe given 20 s, a window sent
offline at the first failure."""

import time

import harness
from harness import roads

LOCAL = "tamsy://localhost/"

# Between two answered probes: a 5 s pause and a quick answer. No pause
# gives probes a few milliseconds apart; the jitter is in when the service
# sees each request, well under two seconds either way.
SPACING = (3.0, 9.0)
# From the last answered probe to the offline page, with a refused
# connection: two pauses, two failures that take no time, then the page. One
# failure only gives about 5 s.
REFUSED_OFFLINE = (9.0, 16.0)
# The same with probes that never answer: two pauses and two probes cut off
# at 5 s each. A probe given 20 s gives 50 s; one failure or no pause, 10 s.
UNANSWERED_OFFLINE = (18.0, 32.0)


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
            # before the next probe. The service's clock is this one
            # (CLOCK_MONOTONIC, one per machine).
            last = probes[-1]
            fault()
            harness.wait_for(lambda: session.url.startswith(LOCAL), timeout=roads.LONG, interval=0.1,
                             what="the offline page")
            offline_after = time.monotonic() - last
            spacing = [b - a for a, b in zip(probes, probes[1:])]
            print("probe spacing %s s, offline %.1f s after the last answered probe"
                  % (["%.1f" % gap for gap in spacing], offline_after), flush=True)
            return spacing, offline_after

    def assert_within(self, value, bounds, what):
        low, high = bounds
        self.assertGreaterEqual(value, low, what)
        self.assertLessEqual(value, high, what)

    def test_a_refusing_service_is_given_up_after_two_cycles(self):
        spacing, offline_after = self.seconds_offline_after_the_last_answered_probe(
            lambda: roads.control(self.service, "/__control/down"))
        for gap in spacing:
            self.assert_within(gap, SPACING, "spacing of answered probes")
        self.assert_within(offline_after, REFUSED_OFFLINE, "offline after the last answered probe")

    def test_a_probe_that_never_answers_is_given_five_seconds(self):
        spacing, offline_after = self.seconds_offline_after_the_last_answered_probe(
            lambda: self.service.script({"HEAD /": {"delay_head": 60}}))
        for gap in spacing:
            self.assert_within(gap, SPACING, "spacing of answered probes")
        self.assert_within(offline_after, UNANSWERED_OFFLINE, "offline after the last answered probe")


if __name__ == "__main__":
    harness.main()
