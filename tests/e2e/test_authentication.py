"""No page asks for HTTP authentication: a challenge from any origin, for a
page, a frame or a script's request, is answered without a credential
before the engine could draw its own sign-in dialog over the window. The
load shows the answer as the server sent it, and nothing is sent back.

How the tests see that no dialog came up: the engine's dialog holds the
challenged load until the user answers it, so the page, the frame or the
request would never finish. Each row waits for the server's 401 body to
reach the page (its text in the page or frame, or the script's answer)."""

import harness
from harness import roads

REALM = "TamsyCorvel account - please sign in again"
ANSWER = "The server's own answer to an unsigned request."


def challenge(title):
    return {"status": 401,
            "headers": [["WWW-Authenticate", 'Basic realm="%s"' % REALM],
                        ["Content-Type", "text/html; charset=utf-8"]],
            "body": "<!doctype html><title>%s</title><p id='answer'>%s</p>" % (title, ANSWER)}


# Says when its frame has loaded.
FRAMING = """<!doctype html><title>framing</title><body>
<iframe id="inner" src="%s" onload="document.title = 'framed'"></iframe></body>"""

BODY_TEXT = "return document.body ? document.body.innerText : ''"

FETCH = """
const done = arguments[arguments.length - 1];
fetch(arguments[0], {credentials: 'include'})
  .then(answer => answer.text().then(text => done({status: answer.status, text: text})),
        failure => done({failure: String(failure)}));
"""


class AuthenticationTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.foreign = "https://localhost:%d" % self.service.port
        self.service.script({
            "GET /foreign/protected": challenge("foreign"),
            "GET /foreign/framed": challenge("foreign frame"),
            "GET /dashboard/protected": challenge("service"),
            "GET /api/protected": challenge("request"),
        })
        self.service.page("/dashboard/framing", FRAMING % (self.foreign + "/foreign/framed"))

    def go(self, session, address):
        # Not the driver's own navigation: that waits for the load, which the
        # engine's dialog would hold for good.
        session.execute("location.href = arguments[0]", address)

    def page_shows_the_answer(self, session, address):
        self.go(session, address)
        roads.wait_screen(session, lambda s: s["url"] == address and ANSWER in s["text"],
                          "the 401 answer of " + address)

    def frame_shows_the_answer(self, session, address):
        self.go(session, address)
        harness.wait_for(lambda: session.title == "framed", what="the challenged frame's load")
        session.switch_to_frame(session.find("#inner"))
        try:
            self.assertIn(ANSWER, session.execute(BODY_TEXT))
        finally:
            session.switch_to_top()

    def request_gets_the_answer(self, session, address):
        self.go(session, self.service.origin + "/dashboard")
        roads.wait_loaded_from(session, self.service.origin + "/dashboard")
        answer = session.execute_async(FETCH, address)
        self.assertEqual(answer, {"status": 401, "text": challenge("request")["body"]})

    def test_every_challenge_is_answered_without_a_credential(self):
        rows = [
            ("a foreign page", self.page_shows_the_answer, self.foreign + "/foreign/protected",
             "/foreign/protected"),
            ("a foreign frame in a service page", self.frame_shows_the_answer,
             self.service.origin + "/dashboard/framing", "/foreign/framed"),
            ("a service page", self.page_shows_the_answer, self.service.origin + "/dashboard/protected",
             "/dashboard/protected"),
            ("a page's request", self.request_gets_the_answer, self.service.origin + "/api/protected",
             "/api/protected"),
        ]
        for name, shows_the_answer, address, challenged in rows:
            # A window of its own for each: one that a dialog holds stays held.
            with self.subTest(row=name), self.program() as program:
                session = program.session
                roads.wait_loaded_from(session, roads.LOCAL_PAGE)
                try:
                    shows_the_answer(session, address)
                except (TimeoutError, harness.WebDriverError):
                    self.fail("the driver waited in vain for the window: something holds the load of " + address)
                # Asked once, and not again with anything to sign in with.
                self.assertEqual(len(roads.requests(self.service, "GET", challenged)), 1)
                # The window still answers commands.
                session.navigate(roads.LOCAL_PAGE)
                self.assertEqual(session.invoke("desktop_check_connectivity"), {"ok": {"online": True}})
        # Nor did any other request carry a credential.
        self.assertEqual([(r["method"], r["path"]) for r in roads.requests(self.service)
                          if roads.header(r, "Authorization") is not None], [])


if __name__ == "__main__":
    harness.main()
