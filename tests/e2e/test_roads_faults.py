"""Sign-in against a faulty service: an unreadable error page, a broken
success body, a reset connection and a slow answer each end as the texts the
page promises, and the page keeps working; a burst of account calls from the
page is answered in full."""

import harness
from harness import roads

DECODE_FAILURE = "error decoding response body"


class FaultsRoadTest(harness.ServiceTestCase):
    def test_sign_in_keeps_working_through_faulty_answers(self):
        origin = self.service.origin
        self.service.script({"POST /api/desktop/auth/login": [
            {"status": 500, "headers": [["Content-Type", "text/html"]], "body": "<h1>Server Error</h1>"},
            {"status": 200, "headers": [["Content-Type", "application/json"]], "body": '{"handoff_url": '},
            {"reset": "before_head"},
            {"delay_head": 12, "json": {"expires_at": "2030-01-01T00:00:00Z", "message": "Signed in.",
                                        "handoff_url": origin + "/desktop/auth/callback?token=late"}},
        ]})
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            roads.fill(session, {"email": "ann@example.test", "password": "secret"})

            def attempt(number, expected):
                roads.submit(session)
                roads.wait_requests(self.service, "POST", "/api/desktop/auth/login", number)
                return roads.wait_screen(session, lambda s: s["form_message"] and expected(s["form_message"]),
                                         "the error of attempt %d" % number)["form_message"]

            self.assertEqual(attempt(1, lambda m: m == roads.FALLBACK_ERROR), roads.FALLBACK_ERROR)
            self.assertEqual(attempt(2, lambda m: m == DECODE_FAILURE), DECODE_FAILURE)
            reset = attempt(3, lambda m: m != DECODE_FAILURE)
            self.assertNotEqual(reset, roads.FALLBACK_ERROR)
            self.assertEqual(roads.field_values(session), {"email": "ann@example.test", "password": "secret"})
            # Failures without a status made the page check the service, which answers.
            self.assertTrue(roads.requests(self.service, "HEAD", "/"))
            self.assertIsNone(roads.screen(session)["overlay"])

            roads.submit(session)
            roads.wait_requests(self.service, "POST", "/api/desktop/auth/login", 4)
            busy = session.execute(
                "return [document.querySelector('.auth-panel').getAttribute('aria-busy'),"
                " document.querySelector('.auth-form .primary-button').disabled]")
            self.assertEqual(busy, ["true", True])
            shown = roads.wait_loaded_from(session, origin + "/dashboard")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
            self.assertEqual([c["query"] for c in roads.requests(self.service, "GET", "/desktop/auth/callback")],
                             ["token=late"])

    def test_a_burst_of_two_hundred_account_calls_is_answered(self):
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            answers = session.execute_async(
                "const done = arguments[arguments.length - 1];"
                "const calls = Array.from({length: 200}, (_, i) => window.__TAMSY_CORVEL__.core.invoke("
                "'desktop_forgot_password', {payload: {email: 'user' + i + '@example.test'}})"
                ".then(v => v.message, e => 'rejected: ' + JSON.stringify(e)));"
                "Promise.all(calls).then(done);")
            self.assertEqual(answers, ["We have emailed your reset code."] * 200)
        emails = sorted(roads.json_body(r)["email"]
                        for r in roads.requests(self.service, "POST", "/api/desktop/auth/forgot-password"))
        self.assertEqual(emails, sorted("user%d@example.test" % i for i in range(200)))


if __name__ == "__main__":
    harness.main()
