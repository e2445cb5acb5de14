"""Creating an account and resetting a password through the page: each form
typed in, sent to its service call, and ended by its hand-off or notice."""

import harness
from harness import roads


def handed_off(origin, token):
    return {"json": {"expires_at": "2030-01-01T00:00:00Z",
                     "handoff_url": origin + "/desktop/auth/callback?token=" + token, "message": "Welcome."}}


class AccountRoadTest(harness.ServiceTestCase):
    def test_create_account_hands_off_to_the_dashboard(self):
        origin = self.service.origin
        self.service.script({"POST /api/desktop/auth/register": handed_off(origin, "new-account")})
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            roads.click(session, roads.by_text(session, ".form-links button", "Create account"))
            roads.wait_account_form(session, "Create account")
            roads.fill(session, {"name": "Ann Lee", "email": "ann@example.test", "password": "pw-1",
                                 "password_confirmation": "pw-1"})
            roads.click(session, session.find(".checkbox-row input"))
            roads.submit(session)
            shown = roads.wait_loaded_from(session, origin + "/dashboard")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
        [register] = roads.requests(self.service, "POST", "/api/desktop/auth/register")
        self.assertEqual(register["body"], '{"email":"ann@example.test","name":"Ann Lee","password":"pw-1",'
                                           '"password_confirmation":"pw-1","terms":true}')
        self.assertEqual([c["query"] for c in roads.requests(self.service, "GET", "/desktop/auth/callback")],
                         ["token=new-account"])

    def test_reset_code_notice_then_password_reset_hands_off(self):
        origin = self.service.origin
        self.service.script({
            "POST /api/desktop/auth/forgot-password": {"json": {"message": "We sent a code to your inbox."}},
            "POST /api/desktop/auth/reset-password": handed_off(origin, "after-reset"),
        })
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            roads.click(session, roads.by_text(session, ".form-links button", "Forgot password?"))
            roads.wait_account_form(session, "Reset password")
            roads.fill(session, {"email": "ann@example.test"})
            roads.submit(session)
            shown = roads.wait_account_form(session, "Enter reset code")
            self.assertEqual(shown["status"], "We sent a code to your inbox.")
            self.assertEqual(roads.field_values(session)["email"], "ann@example.test")

            roads.fill(session, {"code": "042917", "password": "pw-2", "password_confirmation": "pw-2"})
            roads.submit(session)
            shown = roads.wait_loaded_from(session, origin + "/dashboard")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
        posts = [(r["path"], r["body"]) for r in roads.requests(self.service, "POST")]
        self.assertEqual(posts, [
            ("/api/desktop/auth/forgot-password", '{"email":"ann@example.test"}'),
            ("/api/desktop/auth/reset-password",
             '{"code":"042917","email":"ann@example.test","password":"pw-2","password_confirmation":"pw-2"}'),
        ])
        self.assertEqual([c["query"] for c in roads.requests(self.service, "GET", "/desktop/auth/callback")],
                         ["token=after-reset"])


if __name__ == "__main__":
    harness.main()
