"""Sign-in against a service that turns hostile: a redirect off the service
origin is not followed (the password goes nowhere else and the page shows the
redirect's error), and an answer without end or of a gibibyte fails at once
without taking the program's memory, while answers within the limits still
sign in."""

import json
import os
import subprocess
import sys
import time
import urllib.request

import harness
from harness import roads

LOGIN = "/api/desktop/auth/login"
LIMIT_ERROR = "error decoding response body: the answer is larger than the limit of 1 MiB (1048576 bytes)"
MIB = 1024 * 1024
# The account calls' timeout: a failure past the limit must come long before it.
ACCOUNT_TIMEOUT = 20.0
# Allocator noise on the program's own process; a body read whole would add
# at least a hundred.
MAX_PEAK_GROWTH_KIB = 32 * 1024


class OtherServer:
    """A second fake service on a free port, with the first one's TLS
    material: a program that followed a redirect there would be let in, and
    its requests would show."""

    def __init__(self, service, workdir):
        port_file = os.path.join(workdir, "other-ports.json")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(harness.env("TAMSY_TEST_SUPPORT_DIR"), "fake_service.py"),
             "--cert-dir", service.cert_dir, "--port", "0", "--port-file", port_file],
            stdout=subprocess.DEVNULL)
        info = harness.wait_for(lambda: os.path.exists(port_file) and harness.read_json(port_file),
                                what="the other server")
        self.port = info["port"]
        self.control = "http://127.0.0.1:%d" % info["control_port"]
        self.routes = {}

    def script(self, routes):
        """Scripts routes that stay through reset()."""
        self.routes.update(routes)
        self._post_routes()

    def reset(self):
        """Forgets the requests and counts."""
        roads.control(self, "/__control/reset")
        self._post_routes()

    def _post_routes(self):
        request = urllib.request.Request(self.control + "/__control/script", data=json.dumps(self.routes).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        urllib.request.urlopen(request, timeout=10).close()

    def close(self):
        harness.stop(self.process)


def get(control, path):
    with urllib.request.urlopen(control + path, timeout=10) as answer:
        return json.loads(answer.read())


def accepted(control):
    """TCP connections accepted on a fake service's HTTPS and plain ports."""
    return get(control, "/__control/stats")["accepted"]


def answer_ended(service, path):
    """Waits until the service has stopped answering the request to `path`;
    returns how its answer ended ("broken": the program dropped it)."""
    return harness.wait_for(lambda: [r["ended"] for r in roads.requests(service, "POST", path) if r["ended"]],
                            timeout=roads.LONG, what="the end of the answer to " + path)[0]


def location(target):
    return [["Location", target]]


class HostileServiceRoadTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.other = OtherServer(self.service, self.workdir)
        self.addCleanup(self.other.close)

    def reset(self):
        """Forgets what both servers received, and the service's scripts."""
        roads.control(self.service, "/__control/reset")
        self.other.reset()

    def attempt(self, session, answer, expected):
        """Submits the filled form against `answer`; returns the screen that
        shows its error (`expected`) and the seconds it took to come."""
        self.reset()
        self.service.script({"POST " + LOGIN: answer})
        started = time.monotonic()
        # Submitting clears the form's message; the next one is the answer's.
        roads.submit(session)
        roads.wait_requests(self.service, "POST", LOGIN)
        shown = roads.wait_screen(session, lambda s: s["form_message"] or not s["account"], "the sign-in's error")
        took = time.monotonic() - started
        self.assertEqual(shown["form_message"], expected)
        return shown, took

    def test_a_redirect_off_the_service_is_not_followed(self):
        origin = self.service.origin
        http_port = get(self.service.control, "/__control/info")["http_port"]
        other = "https://localhost:%d" % self.other.port
        # What the other server would do with a password it got: sign in.
        self.other.script({"POST /steal": {"json": {
            "expires_at": "2030-01-01T00:00:00Z", "message": "Signed in.",
            "handoff_url": origin + "/desktop/auth/callback?token=stolen"}}})
        rows = [
            ("307 to another origin", {"status": 307, "headers": location(other + "/steal"),
                                       "json": {"message": "Moved elsewhere."}}, "Moved elsewhere."),
            ("302 to another origin", {"status": 302, "headers": location(other + "/steal"),
                                       "body": "<html>Found</html>"}, roads.FALLBACK_ERROR),
            ("307 to http on the same host", {"status": 307, "headers": location("http://127.0.0.1:%d%s" % (http_port, LOGIN)),
                                              "json": {"message": "Use plain HTTP."}}, "Use plain HTTP."),
        ]
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            roads.fill(session, {"email": "ann@example.test", "password": "secret"})
            for name, answer, expected in rows:
                with self.subTest(name):
                    shown, _ = self.attempt(session, answer, expected)
                    self.assertEqual(shown["url"], roads.LOCAL_PAGE)
                    self.assertEqual(roads.field_values(session), {"email": "ann@example.test", "password": "secret"})
                    self.assertEqual(get(self.other.control, "/__control/requests"), [])
                    self.assertEqual(accepted(self.other.control), {"https": 0, "http": 0})
                    self.assertEqual(accepted(self.service.control)["http"], 0)
                    self.assertEqual([r["path"] for r in roads.requests(self.service)], [LOGIN])
                    self.assertEqual(roads.requests(self.service, "GET", "/desktop/auth/callback"), [])

            # Within the origin the redirect is followed, and signs in.
            self.reset()
            self.service.script({
                "POST " + LOGIN: {"status": 307, "headers": location("/api/desktop/auth/login-again")},
                "POST /api/desktop/auth/login-again": {"json": {
                    "expires_at": "2030-01-01T00:00:00Z", "message": "Signed in.",
                    "handoff_url": origin + "/desktop/auth/callback?token=moved"}},
            })
            roads.submit(session)
            shown = roads.wait_loaded_from(session, origin + "/dashboard")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
            again = roads.requests(self.service, "POST", "/api/desktop/auth/login-again")
            self.assertEqual([roads.json_body(r) for r in again], [{"email": "ann@example.test", "password": "secret"}])
            self.assertEqual([c["query"] for c in roads.requests(self.service, "GET", "/desktop/auth/callback")],
                             ["token=moved"])
            self.assertEqual(accepted(self.other.control), {"https": 0, "http": 0})

    def test_oversized_answers_fail_at_once_and_leave_memory_flat(self):
        origin = self.service.origin
        rows = [
            ("an endless success body", {"status": 200, "body_prefix": '{"message":"', "body_endless": True}, LIMIT_ERROR),
            ("a gibibyte by its Content-Length", {"status": 200, "body_size": 1024 * MIB}, LIMIT_ERROR),
            ("a 422 with a 100 MiB message", {"status": 422, "body_prefix": '{"message":"', "body_suffix": '"}',
                                              "body_size": 100 * MIB}, roads.FALLBACK_ERROR),
        ]
        with self.program() as program:
            session = program.session
            roads.wait_account_form(session)
            roads.fill(session, {"email": "ann@example.test", "password": "secret"})
            pid = program.pid()
            # The first call sets up what every later one shares (TLS, the
            # workers); only the rows after it are measured.
            self.attempt(session, {"status": 401, "json": {"message": "Not yet."}}, "Not yet.")
            for name, answer, expected in rows:
                with self.subTest(name):
                    before = harness.memory_kib(pid, "VmHWM")
                    shown, took = self.attempt(session, answer, expected)
                    # The page still answers calls.
                    self.assertEqual(session.invoke("desktop_check_connectivity"), {"ok": {"online": True}})
                    after = harness.memory_kib(pid, "VmHWM")
                    print("%s: %.2f s, program peak RSS %d KiB -> %d KiB" % (name, took, before, after))
                    self.assertLess(took, ACCOUNT_TIMEOUT / 2)
                    self.assertGreater(before, 0)
                    self.assertLess(after - before, MAX_PEAK_GROWTH_KIB)
                    # The program dropped the connection: the service could not send it all.
                    self.assertEqual(answer_ended(self.service, LOGIN), "broken")
                    self.assertEqual(shown["url"], roads.LOCAL_PAGE)
                    self.assertIsNone(shown["overlay"])

            # An answer under the limit still signs in.
            prefix = ('{"expires_at":"2030-01-01T00:00:00Z","handoff_url":"%s/desktop/auth/callback?token=large",'
                      '"message":"' % origin)
            self.reset()
            self.service.script({"POST " + LOGIN: {"status": 200, "body_prefix": prefix, "body_suffix": '"}',
                                                   "body_size": 900 * 1024}})
            roads.submit(session)
            shown = roads.wait_loaded_from(session, origin + "/dashboard")
            self.assertEqual(shown["title"], "TamsyCorvel Dashboard")
            self.assertEqual([c["query"] for c in roads.requests(self.service, "GET", "/desktop/auth/callback")],
                             ["token=large"])


if __name__ == "__main__":
    harness.main()
