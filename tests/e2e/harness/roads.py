"""What the road tests share: reading the sign-in page as a user sees it,
driving its form with real key presses and clicks, and reading what the
fake service received. Builds on the harness's Session and FakeService."""

import json
import time
import urllib.request

import harness

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
LOCAL_PAGE = "tamsy://localhost/index.html"
# The sign-in address: the local page after a sign-out, which sends no probe.
SIGN_IN = "tamsy://localhost/?desktop_logged_out=1"
SIGNED_OUT_NOTICE = "You have been signed out."
FALLBACK_ERROR = "Something went wrong. Please try again."
READY_KEY = "tamsy-corvel:desktop:dashboard-ready"
RETURN_TO_KEY = "tamsy-corvel:desktop:dashboard-return-to"
EMAIL_KEY = "tamsy-corvel:desktop:remembered-email"

# Generous: the machine running the suite may be busy with seven other tests.
LONG = 120.0

# What the window shows, read in one go so that the parts agree.
_SCREEN = """
const startup = document.querySelector('main.startup-shell');
const account = document.querySelector('main.desktop-shell');
const overlay = document.querySelector('.offline-overlay');
const heading = document.querySelector('.auth-card h2');
const status = document.querySelector('.status-message');
const form = document.querySelector('.form-message');
const entry = performance.getEntriesByType('navigation')[0];
return {
  url: location.href,
  loaded_from: entry ? entry.name : null,
  ready: document.readyState === 'complete',
  startup: startup ? startup.innerText.trim() : null,
  account: account !== null,
  heading: heading ? heading.innerText.trim() : null,
  status: status ? status.innerText.trim() : null,
  form_message: form ? form.innerText.trim() : null,
  overlay: overlay ? overlay.innerText : null,
  text: document.body ? document.body.innerText : '',
  title: document.title,
};
"""


def screen(session):
    return session.execute(_SCREEN)


def wait_screen(session, predicate, what, timeout=LONG):
    """Waits until `predicate(screen)` holds and returns that screen."""
    last = {}

    def check():
        last["screen"] = screen(session)
        return predicate(last["screen"])

    try:
        harness.wait_for(check, timeout=timeout, interval=0.1, what=what)
    except AssertionError as error:
        raise AssertionError("%s; last screen: %r" % (error, last.get("screen"))) from None
    return last["screen"]


def wait_account_form(session, heading="Welcome back", timeout=LONG):
    return wait_screen(session, lambda s: s["account"] and s["heading"] == heading,
                       "the account screen headed %r" % heading, timeout)


def wait_loaded_from(session, url, timeout=LONG):
    """The address the document was loaded from (the page itself may drop its
    query from the address bar afterwards)."""
    return wait_screen(session, lambda s: s["ready"] and s["loaded_from"] == url,
                       "the window loaded from " + url, timeout)


def find_all(session, css):
    return [next(iter(e.values())) for e in session.cmd("POST", "/elements", {"using": "css selector", "value": css})]


def by_text(session, css, text):
    """The element matching `css` whose visible text is `text`."""
    found = session.execute(
        "return [...document.querySelectorAll(arguments[0])].find(e => e.innerText.trim() === arguments[1]) || null;",
        css, text)
    if not found:
        raise AssertionError("no %s reading %r" % (css, text))
    return found[ELEMENT]


def click(session, element):
    session.cmd("POST", "/element/%s/click" % element, {})


def type_into(session, element, text):
    session.cmd("POST", "/element/%s/clear" % element, {})
    session.cmd("POST", "/element/%s/value" % element, {"text": text})


def field(session, name):
    return session.find(".auth-form input[name='%s']" % name)


def fill(session, values):
    """Types each value into the current form's input of that name."""
    for name, value in values.items():
        type_into(session, field(session, name), value)


def field_values(session):
    return session.execute(
        "return Object.fromEntries([...document.querySelectorAll('.auth-form input')]"
        ".map(i => [i.name, i.type === 'checkbox' ? i.checked : i.value]));")


def submit(session):
    click(session, session.find(".auth-form .primary-button"))


def field_error(session, name):
    """The error line under the field `name`, or None."""
    return session.execute(
        "const input = document.querySelector(\".auth-form input[name='\" + arguments[0] + \"']\");"
        "if (!input) return null;"
        "const line = input.closest('label').querySelector('.field-error');"
        "return line ? line.innerText.trim() : null;", name)


def sign_in(session, service):
    """Signs in through the form as a user would; returns the dashboard's screen."""
    wait_account_form(session)
    fill(session, {"email": "ann@example.test", "password": "secret"})
    submit(session)
    return wait_loaded_from(session, service.origin + "/dashboard")


# Ways a service that is up can fail the reachability probe.
PROBE_FAULTS = [
    ("a server error", {"status": 503}),
    ("a reset connection", {"reset": "before_head"}),
    ("an answer slower than the probe waits", {"delay_head": 7}),
]


# The engine asks the service for the signed-out address before the shell can
# tell which frame wants it; what matters is that none of it shows. This page
# gives itself away by loading an image the moment it is shown.
SIGNED_OUT_SEEN = "/signed-out-page-shown"


def script_signed_out_page(service):
    service.page("/desktop/auth/logged-out",
                 '<!doctype html><title>Signed out</title><img src="%s"><p>Signed out</p>' % SIGNED_OUT_SEEN)


def signed_out_page_shown(service):
    return requests(service, "GET", SIGNED_OUT_SEEN) != []


def storage(session):
    return session.execute("return Object.fromEntries(Object.entries(localStorage));")


def requests(service, method=None, path=None):
    with urllib.request.urlopen(service.control + "/__control/requests", timeout=10) as answer:
        found = json.loads(answer.read())
    return [r for r in found
            if (method is None or r["method"] == method) and (path is None or r["path"] == path)]


def wait_requests(service, method, path, count=1, timeout=LONG):
    return harness.wait_for(lambda: len(requests(service, method, path)) >= count and requests(service, method, path),
                            timeout=timeout, what="%d %s %s request(s) at the service" % (count, method, path))


def control(service, path):
    request = urllib.request.Request(service.control + path, data=b"", method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


def json_body(request):
    return json.loads(request["body"])


def header(request, name):
    for key, value in request["headers"]:
        if key.lower() == name.lower():
            return value
    return None


def save_screenshot(session, path):
    """A full-window screenshot (element screenshots are black under Xvfb),
    after two animation frames, so that the shot shows the current DOM."""
    session.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
    png = session.screenshot()
    with open(path, "wb") as f:
        f.write(png)
    return png


# The connectivity monitor's pause between two reads of whether a page of the
# service shows; it probes only when one does.
MONITOR_PAUSE = 5.0


def probe_times(service, after=float("-inf")):
    """When the service saw each probe (HEAD /) after `after`, on this
    machine's monotonic clock."""
    return [r["time"] for r in requests(service, "HEAD", "/") if r["time"] > after]


def wait_probe(service, after, timeout=LONG):
    """The time of the first probe after `after`."""
    return harness.wait_for(lambda: probe_times(service, after)[:1], timeout=timeout,
                            what="a probe after %.1f" % after)[0]


def probes_while_away(service, away, back, attempts=3):
    """The probes the monitor makes while `away()` shows something that must
    leave no page of the service counted as showing: none, when it does so.

    Needs a page of the service showing and the service answering. `away()`
    is shown right after a probe, so that it stands when the monitor next
    reads the flag; `back()` shows a page of the service again. The monitor
    reads the flag unseen while it is clear, but it keeps its rhythm: when
    the first probe after `back()` comes a whole cycle or more after the
    last one before, it read the flag while away. When it comes sooner
    (`away()` stood too short on a slow machine), the round is repeated,
    longer."""
    for attempt in range(1, attempts + 1):
        last = wait_probe(service, time.monotonic())
        away()
        if time.monotonic() > last + MONITOR_PAUSE:
            back()  # away() took longer than the pause: not a fair round
            continue
        # The monitor reads the flag a pause after the last probe ended;
        # stay until a little after that, then see whether it probed.
        time.sleep(max(0.0, last + MONITOR_PAUSE + attempt - time.monotonic()))
        seen = probe_times(service, last)
        if seen:
            return seen
        back()
        if wait_probe(service, last) - last > 1.5 * MONITOR_PAUSE:
            return []
    raise AssertionError("the monitor read the flag while away in none of %d rounds" % attempts)
