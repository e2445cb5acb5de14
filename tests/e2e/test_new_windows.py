"""A page's request for a new window opens its address in the same window,
through the navigation policy like any other load; no second window appears."""

import harness
from harness import roads

LINKS = """<!doctype html><title>links</title><body>
<a id="service" target="_blank" href="/dashboard/other">other</a>
<a id="signed-out" target="_blank" href="/desktop/auth/logged-out">sign out</a>
<a id="script" target="_blank" href="javascript:document.title='ran'">script</a>
<a id="marker" target="_blank" href="#marker">marker</a>
</body>"""


class NewWindowsTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.links = self.service.origin + "/dashboard/links"
        self.service.page("/dashboard/links", LINKS)
        roads.script_signed_out_page(self.service)

    def click(self, session, link):
        session.navigate(self.links)
        harness.wait_for(lambda: session.title == "links", what="the links")
        roads.click(session, session.find("#" + link))

    def test_a_link_to_a_new_window_opens_in_the_same_window(self):
        rows = [
            ("service", self.service.origin + "/dashboard/other"),
            ("signed-out", "tamsy://localhost/?desktop_logged_out=1"),
        ]
        with self.program() as program:
            session = program.session
            window = session.cmd("GET", "/window")
            for link, shown in rows:
                with self.subTest(link=link):
                    self.click(session, link)
                    roads.wait_loaded_from(session, shown)
                    self.assertEqual(session.cmd("GET", "/window/handles"), [window])
            self.assertFalse(roads.signed_out_page_shown(self.service))

    def test_a_script_address_is_not_run_in_the_window(self):
        with self.program() as program:
            session = program.session
            self.click(session, "script")
            # A new-window request of this page, taken in the same window
            # after the script's: by the time it shows, the script's would
            # have run.
            roads.click(session, session.find("#marker"))
            harness.wait_for(lambda: session.url != self.links, what="the marker's request")
            self.assertEqual((session.url, session.title), (self.links + "#marker", "links"))
            self.assertEqual(len(session.cmd("GET", "/window/handles")), 1)

    def test_a_form_posted_to_a_new_window_sends_nothing(self):
        # The engine hands over no body: the same view could only send
        # another request than the one the user made.
        forms = self.service.origin + "/dashboard/forms"
        self.service.page("/dashboard/forms", """<!doctype html><title>forms</title><body>
<form id="service" method="post" target="_blank" action="/dashboard/posted">
  <input name="deck" value="7"><button>send</button></form>
<form id="local" method="post" target="_blank" action="tamsy://localhost/?posted=1">
  <input name="deck" value="7"><button>send</button></form>
<a id="after" target="_blank" href="/dashboard/after">after</a></body>""")
        with self.program() as program:
            session = program.session
            session.navigate(forms)
            harness.wait_for(lambda: session.title == "forms", what="the forms")
            session.execute("window.unsent = true")
            for sent, form in enumerate(("service", "local"), 1):
                with self.subTest(form=form):
                    roads.click(session, session.find("#%s button" % form))
                    # A load the page starts after the click reaches the
                    # service; the window still holds the same document.
                    session.execute("new Image().src = '/dashboard/marker?after=' + arguments[0]", form)
                    roads.wait_requests(self.service, "GET", "/dashboard/marker", sent)
                    self.assertEqual((session.url, session.execute("return window.unsent === true")), (forms, True))
            # A link to a new window still opens in this one.
            roads.click(session, session.find("#after"))
            roads.wait_loaded_from(session, self.service.origin + "/dashboard/after")
            self.assertEqual(roads.requests(self.service, None, "/dashboard/posted"), [])
            self.assertEqual(len(session.cmd("GET", "/window/handles")), 1)


if __name__ == "__main__":
    harness.main()
