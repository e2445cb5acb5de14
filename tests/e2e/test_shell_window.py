"""The main window, the local page and the command bridge from it."""

import struct
import unittest

import harness


class MainWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = harness.Program().__enter__()
        cls.session = cls.program.session
        cls.session.wait_for_script("return document.readyState === 'complete'", what="the local page")

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)

    def test_title_and_size(self):
        self.assertEqual(self.session.title, "TamsyCorvel")
        rect = self.session.window_rect()
        self.assertEqual((rect["width"], rect["height"]), (1180, 760))
        self.assertEqual(self.session.execute("return [innerWidth, innerHeight]"), [1180, 760])

    def test_cannot_be_made_smaller_than_the_minimum(self):
        try:
            self.session.set_window_rect(width=500, height=400)
            harness.wait_for(lambda: self.session.window_rect()["width"] != 1180, what="the resize")
            rect = self.session.window_rect()
            self.assertEqual((rect["width"], rect["height"]), (960, 640))
            self.session.set_window_rect(width=1700, height=1000)
            harness.wait_for(lambda: self.session.window_rect()["width"] == 1700,
                             what="growing past the configured size")
        finally:
            self.session.set_window_rect(width=1180, height=760)

    def test_screenshot_of_the_window(self):
        png = self.session.screenshot()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", png[16:24])
        self.assertEqual((width, height), (1180, 760))

    def test_page_served_at_the_local_origin(self):
        self.assertEqual(self.session.url, "tamsy://localhost/index.html")
        served = self.session.execute_async(
            "const done = arguments[0];"
            "fetch('/brand-mark.svg/').then(r => r.text().then(t => done("
            "[r.status, r.headers.get('content-type'), r.headers.get('content-security-policy'), t.length])));")
        self.assertEqual(served[0], 200)
        self.assertEqual(served[1], "image/svg+xml")
        self.assertIsNone(served[2])
        self.assertGreater(served[3], 0)

    def test_app_queries_through_the_bridge(self):
        api = self.session.execute_async(
            "const done = arguments[0]; const app = window.__TAMSY_CORVEL__.app;"
            "Promise.all([app.getName(), app.getVersion(), app.getIdentifier(), app.getShellVersion()])"
            ".then(done, e => done(['failed', String(e)]));")
        self.assertEqual(api[:3], ["TamsyCorvel", "0.1.0", "app.tamsycorvel.desktop"])
        self.assertRegex(api[3], r"^\d+\.\d+\.\d+")
        self.assertEqual(self.session.invoke("plugin:app|version"), {"ok": "0.1.0"})

    def test_shell_refusals_are_plain_texts(self):
        cases = [
            ("open_handoff", {},
             "invalid args `handoffUrl` for command `open_handoff`: "
             "command open_handoff missing required key handoffUrl"),
            ("open_handoff", {"handoffUrl": None},
             "invalid args `handoffUrl` for command `open_handoff`: invalid type: null, expected a string"),
            ("open_dashboard", {"returnTo": 5},
             "invalid args `returnTo` for command `open_dashboard`: invalid type: integer `5`, expected a string"),
            ("open_projection_window", {"projectionUrl": {}},
             "invalid args `projectionUrl` for command `open_projection_window`: "
             "invalid type: map, expected a string"),
        ]
        for command, args, text in cases:
            with self.subTest(command=command, args=args):
                self.assertEqual(self.session.invoke(command, args), {"error": text})

    def test_service_commands_answer_from_their_tasks(self):
        answer = self.session.invoke("desktop_check_connectivity", {"ignored": [1, 2]})
        self.assertIsInstance(answer.get("ok", {}).get("online"), bool)
        self.assertEqual(self.session.invoke("desktop_login", {}), {
            "error": "invalid args `payload` for command `desktop_login`: "
                     "command desktop_login missing required key payload"})
        wrong = self.session.invoke("desktop_login", {"payload": {"email": "a@b.test"}})
        self.assertIsInstance(wrong.get("error"), str)
        self.assertTrue(wrong["error"].startswith("invalid args `payload` for command `desktop_login`: "))

    def test_keys_outside_the_table_are_refused(self):
        for key in ("Open_handoff", "open_handoff ", "plugin:window|set_title", "nothing"):
            with self.subTest(key=key):
                answer = self.session.invoke(key)
                self.assertIn("error", answer)
                self.assertIsInstance(answer["error"], str)
                self.assertIn(key, answer["error"])
                self.assertIn("not allowed", answer["error"])

    def test_shell_keys_without_a_command_are_not_available(self):
        answer = self.session.invoke("plugin:path|join", {"paths": ["a", "b"]})
        self.assertEqual(answer, {"error": "Command plugin:path|join is not available in this application"})


if __name__ == "__main__":
    harness.main()
