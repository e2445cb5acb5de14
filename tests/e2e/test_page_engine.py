"""The sign-in page in the real engine: it loads from the local origin without
errors, lays itself out in two columns or one, and the engine's own form
validation keeps invalid forms from reaching the service."""

import os
import struct

import harness
from harness import roads

# Installed as soon as the fresh document can run a script: every error, every
# failed resource load (caught on the way down) and every console write.
WATCH = """
window.__e2eProblems = [];
const note = (kind, detail) => window.__e2eProblems.push(kind + ': ' + detail);
window.addEventListener('error', e => note('error', e.message || (e.target && (e.target.src || e.target.href))), true);
window.addEventListener('unhandledrejection', e => note('rejection', String(e.reason)));
for (const name of ['log', 'info', 'warn', 'error', 'debug', 'trace']) {
  const original = console[name];
  console[name] = (...args) => { note('console.' + name, args.map(String).join(' ')); original.apply(console, args); };
}
"""

GEOMETRY = """
const doc = arguments[0] ? document.querySelector('iframe').contentDocument : document;
const box = css => { const e = doc.querySelector(css); if (!e) return null;
  const r = e.getBoundingClientRect(); return {left: r.left, right: r.right, top: r.top, bottom: r.bottom,
  width: r.width, height: r.height, display: getComputedStyle(e).display}; };
return {viewport: [doc.documentElement.clientWidth, doc.documentElement.clientHeight],
        product: box('.product-panel'), auth: box('.auth-panel'), card: box('.auth-card'),
        paragraph: box('.product-copy p:not(.eyebrow)')};
"""


def png_size(png):
    return struct.unpack(">II", png[16:24])


class PageEngineTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        context = self.program()
        self.session = context.__enter__().session
        self.addCleanup(context.__exit__, None, None, None)
        # Screenshots go with the test's data unless a directory is named to
        # keep them in for a person to look at.
        self.shots = os.environ.get("TAMSY_E2E_SCREENSHOT_DIR") or os.path.join(self.workdir, "screenshots")
        os.makedirs(self.shots, exist_ok=True)

    def fresh_page(self):
        self.session.navigate(roads.LOCAL_PAGE)
        self.session.execute(WATCH)
        return roads.wait_account_form(self.session)

    def test_loads_from_the_local_origin_without_errors(self):
        shown = self.fresh_page()
        self.assertEqual(shown["url"], roads.LOCAL_PAGE)
        self.assertEqual(shown["title"], "TamsyCorvel")
        # Move around the page a little so that its handlers run too.
        roads.click(self.session, self.session.find(".password-row .icon-button"))
        self.assertEqual(self.session.execute("return document.querySelector(\"input[name='password']\").type"), "text")
        roads.click(self.session, roads.by_text(self.session, ".form-links button", "Create account"))
        roads.wait_account_form(self.session, "Create account")
        roads.click(self.session, self.session.find(".back-button"))
        roads.wait_account_form(self.session)
        loaded = self.session.execute("""
            const images = [...document.images];
            return {
              problems: window.__e2eProblems,
              resources: performance.getEntriesByType('resource').map(r => r.name),
              scripts: [...document.scripts].map(s => [s.type, s.src.replace(/-[^./]+\\.js$/, '.js'), s.text.length]),
              sheets: [...document.styleSheets].map(s => [s.href.replace(/-[^./]+\\.css$/, '.css'), s.cssRules.length > 0]),
              images: images.map(i => [i.src, i.complete && i.naturalWidth > 0]),
              shellDisplay: getComputedStyle(document.querySelector('.desktop-shell')).display,
              cookie: document.cookie,
              session: sessionStorage.length,
            };""")
        self.assertEqual(loaded["problems"], [])
        for name in loaded["resources"]:
            self.assertTrue(name.startswith("tamsy://localhost/"), name)
        self.assertEqual(loaded["scripts"], [["module", "tamsy://localhost/assets/index.js", 0]])
        self.assertEqual(loaded["sheets"], [["tamsy://localhost/assets/index.css", True]])
        self.assertEqual(loaded["images"], [["tamsy://localhost/brand-mark.svg", True]])
        self.assertEqual(loaded["shellDisplay"], "grid")
        self.assertEqual((loaded["cookie"], loaded["session"]), ("", 0))
        # The page checked the service and asked nothing else of it.
        self.assertEqual({(r["method"], r["path"]) for r in roads.requests(self.service)}, {("HEAD", "/")})

    def test_two_columns_at_the_configured_size_and_one_at_860_pixels(self):
        self.fresh_page()
        wide = self.session.execute(GEOMETRY, False)
        self.assertEqual(wide["viewport"], [1180, 760])
        product, auth = wide["product"], wide["auth"]
        self.assertEqual((product["left"], product["top"], auth["top"]), (0, 0, 0))
        self.assertAlmostEqual(product["right"], auth["left"], delta=1)
        self.assertAlmostEqual(auth["right"], 1180, delta=1)
        self.assertEqual((product["height"], auth["height"]), (760, 760))
        self.assertGreater(auth["width"], product["width"])  # 1fr beside 0.9fr
        self.assertNotEqual(wide["paragraph"]["display"], "none")
        self.assertEqual(wide["card"]["width"], 430)
        png = roads.save_screenshot(self.session, os.path.join(self.shots, "two-columns-1180x760.png"))
        self.assertEqual(png_size(png), (1180, 760))

        # The window cannot be made narrower than 960 px: a frame of the
        # page's own origin gives it an 860 px (and an 861 px) viewport. The
        # bridge lives in top frames only, so the framed page finds no service
        # and raises its offline overlay over the account screen.
        narrow = {}
        for width in (860, 861):
            self.session.execute(
                "document.body.innerHTML = '';"
                "const frame = document.createElement('iframe');"
                "frame.style.cssText = 'border:0;display:block;width:' + arguments[0] + 'px;height:760px';"
                "frame.src = '/index.html';"
                "document.body.appendChild(frame);", width)
            self.session.wait_for_script(
                "const d = document.querySelector('iframe').contentDocument;"
                "return d && d.querySelector('main.desktop-shell') !== null;",
                timeout=roads.LONG, what="the account screen in a %d px frame" % width)
            narrow[width] = self.session.execute(GEOMETRY, True)
            if width == 860:
                roads.save_screenshot(self.session, os.path.join(self.shots, "one-column-860.png"))
        one, two = narrow[860], narrow[861]
        self.assertEqual(one["viewport"][0], 860)
        self.assertEqual((one["product"]["left"], one["product"]["width"]), (0, 860))
        self.assertEqual((one["auth"]["left"], one["auth"]["width"]), (0, 860))
        self.assertAlmostEqual(one["product"]["bottom"], one["auth"]["top"], delta=1)
        self.assertGreaterEqual(one["product"]["height"], 280)
        self.assertEqual(one["paragraph"]["display"], "none")
        self.assertAlmostEqual(two["product"]["right"], two["auth"]["left"], delta=1)
        self.assertEqual(two["product"]["top"], two["auth"]["top"])
        self.assertNotEqual(two["paragraph"]["display"], "none")
        print("screenshots in", self.shots)

    def test_engine_validation_stops_invalid_forms(self):
        self.fresh_page()
        session = self.session

        def refused(field_name):
            """Submits, then reads what the engine thinks of the form."""
            roads.submit(session)
            return session.execute(
                "const form = document.querySelector('.auth-form');"
                "const input = form.querySelector(\"input[name='\" + arguments[0] + \"']\");"
                "return {valid: form.checkValidity(), hint: input.validationMessage,"
                " heading: document.querySelector('.auth-card h2').innerText,"
                " busy: document.querySelector('.auth-panel').getAttribute('aria-busy')};", field_name)

        # Sign in: nothing typed, then an address that is no e-mail address.
        answer = refused("email")
        self.assertEqual((answer["valid"], answer["heading"], answer["busy"]), (False, "Welcome back", "false"))
        self.assertNotEqual(answer["hint"], "")
        roads.fill(session, {"email": "not-an-address", "password": "secret"})
        answer = refused("email")
        self.assertFalse(answer["valid"])
        self.assertNotEqual(answer["hint"], "")

        # Create account without ticking the terms.
        roads.click(session, roads.by_text(session, ".form-links button", "Create account"))
        roads.wait_account_form(session, "Create account")
        roads.fill(session, {"name": "Ann", "email": "ann@example.test", "password": "pw",
                             "password_confirmation": "pw"})
        answer = refused("terms")
        self.assertEqual((answer["valid"], answer["heading"]), (False, "Create account"))
        roads.click(session, session.find(".back-button"))
        roads.wait_account_form(session)

        # Reset code request: a valid one goes through and opens the reset form.
        roads.click(session, roads.by_text(session, ".form-links button", "Forgot password?"))
        roads.wait_account_form(session, "Reset password")
        roads.fill(session, {"email": "ann@"})
        self.assertFalse(refused("email")["valid"])
        roads.fill(session, {"email": "ann@example.test"})
        roads.submit(session)
        roads.wait_account_form(session, "Enter reset code")

        # The code takes at most six characters and only six digits pass.
        roads.fill(session, {"code": "1234567", "password": "new-secret", "password_confirmation": "new-secret"})
        self.assertEqual(roads.field_values(session)["code"], "123456")
        for code in ("12345", "12a456"):
            roads.fill(session, {"code": code})
            answer = refused("code")
            self.assertEqual((answer["valid"], answer["heading"]), (False, "Enter reset code"), code)
            self.assertNotEqual(answer["hint"], "")
        roads.fill(session, {"code": "123456"})
        roads.submit(session)
        roads.wait_requests(self.service, "POST", "/api/desktop/auth/reset-password")

        posts = [(r["path"], roads.json_body(r)) for r in roads.requests(self.service, "POST")]
        self.assertEqual(posts, [
            ("/api/desktop/auth/forgot-password", {"email": "ann@example.test"}),
            ("/api/desktop/auth/reset-password", {"code": "123456", "email": "ann@example.test",
                                                  "password": "new-secret", "password_confirmation": "new-secret"}),
        ])


if __name__ == "__main__":
    harness.main()
