"""A window whose web process ends (killed, as when it crashes or the system
ends it for its memory) shows its page again in a new one; a page whose
process keeps ending gives way to the local page.

The driver ends its session when the page's process dies, so these tests
watch the window through what its pages ask of the fake service: each page
here asks a command as it loads and, once answered, loads a marker image."""

import os
import signal

import harness
from harness import roads

# Loads /<name>-answered once the command has answered.
WATCHED = """<!doctype html><title>%(name)s</title><body><p>%(name)s</p><script>
window.__TAMSY_CORVEL__.core.invoke('desktop_check_connectivity').then(answer => {
  new Image().src = '/dashboard/%(name)s-answered?online=' + answer.online + '&at=' + performance.timeOrigin;
});
</script></body>"""


def web_processes(program):
    """The web processes below the program, which render its pages."""
    found = set()
    for pid in harness.process_tree(program.pid()):
        try:
            if os.path.basename(os.path.realpath("/proc/%d/exe" % pid)) == "WebKitWebProcess":
                found.add(pid)
        except OSError:
            continue
    return found


def kill(pid):
    os.kill(pid, signal.SIGKILL)


class ProcessRecoveryTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.watched = self.service.origin + "/dashboard/watched"
        self.service.page("/dashboard/watched", WATCHED % {"name": "watched"})
        self.service.page("/dashboard/projection", WATCHED % {"name": "projection"})

    def wait_answered(self, name, count):
        """Waits until the page `name` has loaded `count` times, each time
        asking a command and hearing its answer."""
        roads.wait_requests(self.service, "GET", "/dashboard/" + name, count)
        roads.wait_requests(self.service, "GET", "/dashboard/%s-answered" % name, count)

    def only_web_process(self, program):
        """The one web process of a program that shows one window."""
        found = harness.wait_for(lambda: len(web_processes(program)) == 1 and web_processes(program),
                                 what="one web process")
        return next(iter(found))

    def end_and_wait_for_another(self, program, pid, others=frozenset()):
        """Kills the web process `pid` and returns the one that takes its
        place (`others` are the processes of other windows)."""
        kill(pid)
        (new,) = harness.wait_for(lambda: web_processes(program) - {pid} - others, timeout=roads.LONG,
                                  what="a web process in place of %d" % pid)
        return new

    def test_the_sign_in_page_shows_again(self):
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            # The page checks the service as it starts: told that it cannot be
            # reached, it checks once more; the monitor sends no probe while
            # the local page shows.
            self.service.script({"HEAD /": [{"status": 503}, {"status": 200}]})
            checks = len(roads.requests(self.service, "HEAD", "/"))
            self.end_and_wait_for_another(program, self.only_web_process(program))
            roads.wait_requests(self.service, "HEAD", "/", checks + 2)

    def test_a_dashboard_shows_again(self):
        with self.program() as program:
            session = program.session
            session.navigate(self.watched)
            self.wait_answered("watched", 1)
            self.end_and_wait_for_another(program, self.only_web_process(program))
            self.wait_answered("watched", 2)

    def test_a_page_whose_process_keeps_ending_gives_way_to_the_local_page(self):
        with self.program() as program:
            session = program.session
            roads.wait_loaded_from(session, roads.LOCAL_PAGE)
            # Signed in through the page: once it shows, it opens the default
            # dashboard, which no other page here asks for.
            session.execute("localStorage.setItem(arguments[0], 'true')", roads.READY_KEY)
            session.navigate(self.watched)
            self.wait_answered("watched", 1)
            pid = self.only_web_process(program)
            for shown in (2, 3):
                pid = self.end_and_wait_for_another(program, pid)
                self.wait_answered("watched", shown)
            self.end_and_wait_for_another(program, pid)
            opened = roads.wait_requests(self.service, "GET", "/dashboard")
            self.assertEqual([r["query"] for r in opened], ["desktop=1"])
            self.assertEqual(len(roads.requests(self.service, "GET", "/dashboard/watched")), 3)

    def test_the_projection_window_shows_its_page_again(self):
        with self.program() as program:
            session = program.session
            session.navigate(self.watched)
            self.wait_answered("watched", 1)
            main = self.only_web_process(program)
            self.assertEqual(session.invoke("open_projection_window", {"projectionUrl": "/dashboard/projection"}),
                             {"ok": None})
            self.wait_answered("projection", 1)
            (projection,) = harness.wait_for(lambda: web_processes(program) - {main}, what="the projection's process")
            self.end_and_wait_for_another(program, projection, others={main})
            self.wait_answered("projection", 2)
            # The main window kept its process and its page: it loaded nothing again.
            self.assertIn(main, web_processes(program))
            self.assertEqual(len(roads.requests(self.service, "GET", "/dashboard/watched")), 1)


if __name__ == "__main__":
    harness.main()
