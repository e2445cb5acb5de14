"""The road of a sign-out: the service's signed-out address turns into the
sign-in form with its notice, and the page forgets the remembered sign-in."""

import harness
from harness import roads


class SignOutRoadTest(harness.ServiceTestCase):
    def test_signed_out_address_shows_the_sign_in_form_with_the_notice(self):
        origin = self.service.origin
        roads.script_signed_out_page(self.service)
        with self.program() as program:
            session = program.session
            roads.sign_in(session, self.service)
            session.navigate(origin + "/dashboard/decks/7")
            roads.wait_loaded_from(session, origin + "/dashboard/decks/7")
            window = session.cmd("GET", "/window")

            session.execute("location.href = arguments[0]", origin + "/desktop/auth/logged-out?reason=expired")
            roads.wait_loaded_from(session, "tamsy://localhost/?desktop_logged_out=1")
            shown = roads.wait_account_form(session)
            self.assertEqual(shown["status"], roads.SIGNED_OUT_NOTICE)
            self.assertIsNone(shown["form_message"])
            self.assertIsNone(shown["overlay"])
            # The page drops the query from the address bar.
            self.assertEqual(shown["url"], "tamsy://localhost/")
            stored = roads.storage(session)
            self.assertNotIn(roads.READY_KEY, stored)
            self.assertNotIn(roads.RETURN_TO_KEY, stored)
            self.assertEqual(stored.get(roads.EMAIL_KEY), "ann@example.test")
            self.assertIn("Remembered ann@example.test", shown["text"])
            self.assertEqual(session.cmd("GET", "/window/handles"), [window])
            self.assertFalse(roads.signed_out_page_shown(self.service))


if __name__ == "__main__":
    harness.main()
