"""The road of a sign-in: typing into the form, a field error from the
service under its field, a successful sign-in handed over to the callback and
shown as the dashboard, and the e-mail remembered by the next run."""

import harness
from harness import roads

INVALID = {"status": 422, "json": {"message": "These credentials do not match our records.",
                                   "errors": {"email": ["No account uses this address."],
                                              "password": ["The password is wrong."]}}}


class SignInRoadTest(harness.ServiceTestCase):
    def test_sign_in_with_a_field_error_then_success_and_the_remembered_address(self):
        origin = self.service.origin
        signed_in = {"json": {"expires_at": "2030-01-01T00:00:00Z",
                              "handoff_url": origin + "/desktop/auth/callback?token=road-42",
                              "message": "Signed in."}}
        self.service.script({"POST /api/desktop/auth/login": [INVALID, signed_in]})
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            roads.fill(session, {"email": "ann@example.test", "password": "wrong"})
            roads.submit(session)
            shown = roads.wait_screen(session, lambda s: s["form_message"], "the service's error")
            self.assertEqual(shown["form_message"], "These credentials do not match our records.")
            self.assertEqual(roads.field_error(session, "email"), "No account uses this address.")
            self.assertEqual(roads.field_error(session, "password"), "The password is wrong.")
            self.assertEqual(roads.field_values(session), {"email": "ann@example.test", "password": "wrong"})
            self.assertEqual(shown["url"], roads.LOCAL_PAGE)

            roads.fill(session, {"password": "right"})
            roads.submit(session)
            shown = roads.wait_loaded_from(session, origin + "/dashboard")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
            logins = roads.requests(self.service, "POST", "/api/desktop/auth/login")
            self.assertEqual([roads.json_body(r) for r in logins], [
                {"email": "ann@example.test", "password": "wrong"},
                {"email": "ann@example.test", "password": "right"}])
            self.assertEqual(roads.header(logins[-1], "Accept"), "application/json")
            callbacks = roads.requests(self.service, "GET", "/desktop/auth/callback")
            self.assertEqual([c["query"] for c in callbacks], ["token=road-42"])

            # The service signs the user out; the sign-in page comes back.
            session.execute("location.href = arguments[0]", origin + "/desktop/auth/logged-out")
            roads.wait_screen(session, lambda s: s["status"] == roads.SIGNED_OUT_NOTICE, "the signed-out notice")

        # The next run remembers the address, and no sign-in is remembered.
        with self.program() as program:
            session = program.session
            shown = roads.wait_screen(session, lambda s: s["account"] and s["heading"] == "Welcome back",
                                      "the sign-in form after a restart")
            self.assertIn("Remembered ann@example.test", shown["text"])
            self.assertEqual(roads.field_values(session), {"email": "ann@example.test", "password": ""})
            self.assertEqual(shown["url"], roads.LOCAL_PAGE)
            self.assertEqual(roads.storage(session).get(roads.EMAIL_KEY), "ann@example.test")


if __name__ == "__main__":
    harness.main()
