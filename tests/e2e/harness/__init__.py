"""End-to-end harness: the real program under its own Xvfb, driven by
WebKitWebDriver over the W3C WebDriver protocol, with the fake HTTPS service
of tests/support for pages of the service origin.

Standard library only. Every test gets its own X display, driver port, data
and cache directories; nothing is shared between tests but the loopback
service port, which the build fixes (tests that use it hold a lock on it).

Environment (set by tests/e2e/CMakeLists.txt):
  TAMSY_E2E_BINARY          the program built against the loopback service
  TAMSY_E2E_BROKEN_BINARY   the build whose development-server address fails
  TAMSY_TEST_SERVICE_PORT   the loopback service port of that build
  TAMSY_TEST_SUPPORT_DIR    tests/support (fake service, certificates)
"""

import base64
import contextlib
import ctypes
import fcntl
import hashlib
import json
import os
import random
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

DEFAULT_TIMEOUT = 60.0
PROGRAM_NAME = "tamsy-corvel-desktop"


def env(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest("%s is not set" % name)
    return value


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_json(path):
    with open(path) as f:
        return json.load(f)


def wait_for(condition, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """Polls `condition` until it returns a truthy value, which it returns."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = condition()
            if value:
                return value
        except WebDriverError as error:
            last_error = error
        time.sleep(interval)
    raise AssertionError("timed out waiting for %s%s" % (what, (": %s" % last_error) if last_error else ""))


def stop(process, timeout=10):
    """Asks `process` to end, and kills it when it has not after `timeout` s."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def process_tree(root):
    """`root` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def tree_listing(root):
    """Every file below `root`: {relative path: (size, sha256)}."""
    listing = {}
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                data = f.read()
            listing[os.path.relpath(path, root)] = (len(data), hashlib.sha256(data).hexdigest())
    return listing


def memory_kib(pid, field):
    """A figure of /proc/<pid>/status or smaps_rollup ("VmRSS", "VmHWM", "Pss"), in KiB;
    0 for a process that is gone."""
    source = "smaps_rollup" if field == "Pss" else "status"
    try:
        with open("/proc/%d/%s" % (pid, source)) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def reset_peak_memory(pid):
    """Starts VmHWM of `pid` again from its present resident size, so that a
    peak measured afterwards belongs to what happens afterwards."""
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def x_windows(display, title):
    """(id, x, y, width, height) of the top-level X windows named `title`."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, check=True).stdout
    found = []
    for line in tree.splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "(.*)": .* (\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if match and match.group(2) == title:
            found.append((match.group(1),) + tuple(int(match.group(i)) for i in (5, 6, 3, 4)))
    return found


def motif_decorations(display, window_id):
    """The decorations field of _MOTIF_WM_HINTS, or None when not set."""
    text = subprocess.run(["xprop", "-id", window_id, "_MOTIF_WM_HINTS"], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, check=True).stdout
    match = re.search(r"=\s*(.*)", text)
    if not match:
        return None
    flags, _functions, decorations = [int(v.strip(), 16) for v in match.group(1).split(",")[:3]]
    return decorations if flags & 2 else None


def close_like_the_user(display, window_id):
    """Sends WM_DELETE_WINDOW, as a window manager does when the user closes
    the window."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open display " + display)
    try:
        event = Event()
        event.message.type = 33  # ClientMessage
        event.message.window = int(window_id, 16)
        event.message.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.message.format = 32
        event.message.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.message.data[1] = 0  # CurrentTime
        xlib.XSendEvent(connection, event.message.window, 0, 0, ctypes.byref(event))
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


# Display numbers the harness gives its X servers: far from the low ones that
# servers started with -displayfd alone take.
_DISPLAY_NUMBERS = range(1000, 2000)
_DISPLAY_LOCKS = "/tmp/tamsy-x-displays"


def _claim_display_number():
    """A display number that no X server on the machine holds, and the
    harness's lock on it (an open file): held until closed, it keeps every
    other test's server off the number, whatever network the test runs in."""
    if not os.path.isdir(_DISPLAY_LOCKS):
        os.makedirs(_DISPLAY_LOCKS, exist_ok=True)
        with contextlib.suppress(OSError):
            os.chmod(_DISPLAY_LOCKS, 0o1777)  # shared by every user's tests, as /tmp is

    def taken(number):
        return (os.path.exists("/tmp/.X%d-lock" % number)
                or os.path.exists("/tmp/.X11-unix/X%d" % number))

    for number in random.sample(_DISPLAY_NUMBERS, len(_DISPLAY_NUMBERS)):
        if taken(number):
            continue
        lock = open(os.path.join(_DISPLAY_LOCKS, "%d.lock" % number), "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            lock.close()
            continue
        # A server may have come up between the look and the lock.
        if taken(number):
            lock.close()
            continue
        return number, lock
    raise RuntimeError("no free X display number in %s..%s"
                       % (_DISPLAY_NUMBERS.start, _DISPLAY_NUMBERS.stop - 1))


class XServer:
    """An X server on a display number of its own: `command` is the server
    and its options, without a display. Servers started with -displayfd alone
    in network namespaces of their own (tests/e2e/own_network) see none of
    each other's sockets, so they all take :0 and then collide on the files
    named after it (the compiled keymap, the lock file). Each server here gets
    a number that is free across the machine, and is started again on
    another when it fails to come up. It tells that it is ready through
    -displayfd."""

    def __init__(self, command, attempts=5, timeout=60):
        self.process = None
        self.display = None
        self._lock = None
        what = os.path.basename(command[0])
        for _ in range(attempts):
            number, lock = _claim_display_number()
            read_end, write_end = os.pipe()
            try:
                process = subprocess.Popen(
                    [command[0], ":%d" % number, "-displayfd", str(write_end), *command[1:]],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except OSError:
                os.close(read_end)
                lock.close()
                raise
            finally:
                os.close(write_end)
            reported = b""
            with os.fdopen(read_end, "rb", buffering=0) as pipe:
                # A server that hangs before it reports must not hang the test.
                while not reported.endswith(b"\n") and select.select([pipe], [], [], timeout)[0]:
                    chunk = pipe.read(1)
                    if not chunk:
                        break
                    reported += chunk
            if reported.strip() == str(number).encode():
                self.process, self.display, self._lock = process, ":%d" % number, lock
                return
            stop(process)
            lock.close()
        raise RuntimeError("%s did not report a display (%d attempts)" % (what, attempts))

    def close(self):
        if self.process:
            stop(self.process)
            self.process = None
        if self._lock:
            self._lock.close()
            self._lock = None


class Xvfb(XServer):
    """A private virtual X server."""

    def __init__(self, screen="1920x1080x24"):
        super().__init__(["Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"])


class WebDriverError(Exception):
    def __init__(self, status, error, message):
        super().__init__("%s %s: %s" % (status, error, message))
        self.error = error


class FakeService:
    """tests/support/fake_service.py on the build's loopback port."""

    def __init__(self, workdir):
        support = env("TAMSY_TEST_SUPPORT_DIR")
        self.port = int(env("TAMSY_TEST_SERVICE_PORT"))
        self.origin = "https://127.0.0.1:%d" % self.port
        self.cert_dir = os.path.join(workdir, "certs")
        port_file = os.path.join(workdir, "service-ports.json")
        # Other tests of the same build use the same port: take turns, unless
        # this test has a network of its own (tests/e2e/own_network).
        self._lock = None
        if not os.environ.get("TAMSY_E2E_OWN_NETWORK"):
            self._lock = open(os.path.join(tempfile.gettempdir(), "tamsy-e2e-service-%d.lock" % self.port), "w")
            fcntl.flock(self._lock, fcntl.LOCK_EX)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(support, "fake_service.py"), "--cert-dir", self.cert_dir,
             "--port", str(self.port), "--port-file", port_file],
            stdout=subprocess.DEVNULL)
        info = wait_for(lambda: os.path.exists(port_file) and read_json(port_file),
                        what="the fake service")
        self.control = "http://127.0.0.1:%d" % info["control_port"]
        self.certificate = os.path.join(self.cert_dir, "server.pem")

    def _post(self, path, value):
        request = urllib.request.Request(self.control + path, data=json.dumps(value).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read() or b"null")

    def script(self, routes):
        """routes: {"GET /path": {"status": 200, "headers": [[k, v]], "body": "..."}}"""
        return self._post("/__control/script", routes)

    def page(self, path, html):
        self.script({"GET " + path: {"status": 200, "headers": [["Content-Type", "text/html; charset=utf-8"]],
                                     "body": html}})

    def close(self):
        stop(self.process)
        if self._lock:
            fcntl.flock(self._lock, fcntl.LOCK_UN)
            self._lock.close()


_FRAME_CALL = """
const done = arguments[arguments.length - 1];
const id = String(900000 + Math.floor(Math.random() * 99999));
document.addEventListener('__tamsy_corvel_reply__', (event) => {
  const text = event.detail; const cut = text.indexOf('\\n');
  if (text.slice(0, cut) !== id) return;
  done({kind: text.charAt(cut + 1), body: text.slice(cut + 3)});
});
document.dispatchEvent(new CustomEvent('__tamsy_corvel_invoke__',
  {detail: id + '\\n' + JSON.stringify(arguments[0]) + '\\n' + JSON.stringify(arguments[1])}));
"""


class Session:
    """One WebDriver session of the program: its driver, its process."""

    def __init__(self, driver_url, capabilities):
        self.driver_url = driver_url
        # Starting the program and its web processes is slow on a busy machine.
        value = self._request("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}},
                              timeout=3 * DEFAULT_TIMEOUT)
        self.id = value["sessionId"]
        self.capabilities = value.get("capabilities", {})
        self.base = "/session/" + self.id

    def _request(self, method, path, body=None, timeout=DEFAULT_TIMEOUT):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.driver_url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return json.loads(answer.read())["value"]
        except urllib.error.HTTPError as failure:
            try:
                value = json.loads(failure.read())["value"]
            except ValueError:
                value = {"error": "unknown", "message": str(failure)}
            raise WebDriverError(failure.code, value.get("error"), value.get("message")) from None

    def cmd(self, method, path, body=None):
        return self._request(method, self.base + path, body)

    # --- page
    def execute(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """`script` ends by calling arguments[arguments.length - 1](value)."""
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, command, args=None):
        """core.invoke from the current frame: {"ok": value} or {"error": value}."""
        return self.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__TAMSY_CORVEL__.core.invoke(arguments[0], arguments[1])"
            ".then(v => done({ok: v === undefined ? null : v}), e => done({error: e}));",
            command, {} if args is None else args)

    def invoke_from_frame(self, command, args=None):
        """A call from the current frame made the way the global API hands
        calls to the bridge, for frames that have no API object of their own
        (sub-frames): {"kind": "r"|"j"|"t", "body": text}."""
        return self.execute_async(_FRAME_CALL, command, {} if args is None else args)

    def navigate(self, url):
        return self.cmd("POST", "/url", {"url": url})

    @property
    def url(self):
        return self.cmd("GET", "/url")

    @property
    def title(self):
        return self.cmd("GET", "/title")

    def window_rect(self):
        return self.cmd("GET", "/window/rect")

    def set_window_rect(self, **rect):
        return self.cmd("POST", "/window/rect", rect)

    def find(self, css):
        value = self.cmd("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(value.values()))

    def switch_to_frame(self, element_id):
        return self.cmd("POST", "/frame", {"id": {"element-6066-11e4-a52e-4f735466cecf": element_id}})

    def switch_to_top(self):
        return self.cmd("POST", "/frame", {"id": None})

    def screenshot(self):
        return base64.b64decode(self.cmd("GET", "/screenshot"))

    def wait_for_script(self, script, *args, timeout=DEFAULT_TIMEOUT, what=None):
        return wait_for(lambda: self.execute(script, *args), timeout=timeout, what=what or script)

    def close(self):
        with contextlib.suppress(Exception):
            self._request("DELETE", self.base, timeout=15)


class Program:
    """The program under WebKitWebDriver on a private display, with fresh
    data directories. Use as a context manager."""

    def __init__(self, binary=None, service=None, workdir=None, extra_certificates=(), xserver=None):
        """`xserver`: an X server of the caller's (with `display` and `close()`)
        instead of a private Xvfb; the program closes it when it ends."""
        self.binary = binary or env("TAMSY_E2E_BINARY")
        self._xserver = xserver
        self.service = service
        self._own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="tamsy-e2e-")
        self.extra_certificates = list(extra_certificates)
        self.xvfb = None
        self.driver = None
        self.session = None

    @property
    def home(self):
        """The program's $HOME; its download directory is home/Downloads."""
        return os.path.join(self.workdir, "home")

    def environment(self):
        variables = dict(os.environ)
        config = os.path.join(self.workdir, "config")
        os.makedirs(os.path.join(self.home, "Downloads"), exist_ok=True)
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        variables.update({
            "HOME": self.home,
            "DISPLAY": (self._xserver or self.xvfb).display,
            "XDG_DATA_HOME": os.path.join(self.workdir, "data"),
            "XDG_CACHE_HOME": os.path.join(self.workdir, "cache"),
            "XDG_CONFIG_HOME": config,
            "XDG_RUNTIME_DIR": os.path.join(self.workdir, "runtime"),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        })
        variables.pop("WAYLAND_DISPLAY", None)
        os.makedirs(variables["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if self.service:
            ca = os.path.join(self.service.cert_dir, "ca.pem")
            variables["SSL_CERT_FILE"] = ca
            variables["SSL_CERT_DIR"] = os.path.join(self.service.cert_dir, "certs")
        return variables

    def capabilities(self):
        certificates = []
        if self.service:
            for host in ("127.0.0.1", "localhost"):
                certificates.append({"host": host, "certificateFile": self.service.certificate})
        certificates += self.extra_certificates
        return {
            # The program's name, whatever its executable is called.
            "browserName": PROGRAM_NAME,
            "webkitgtk:browserOptions": {"binary": self.binary, "args": [], "certificates": certificates},
        }

    def __enter__(self):
        try:
            self.xvfb = self._xserver or Xvfb()
            last_error = None
            for _ in range(3):  # a free port can be taken between asking and binding
                port = free_port()
                self.driver = subprocess.Popen(
                    ["WebKitWebDriver", "--port=%d" % port], env=self.environment(),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                driver_url = "http://127.0.0.1:%d" % port
                try:
                    wait_for(lambda: self._driver_ready(driver_url), timeout=20, what="WebKitWebDriver")
                    break
                except AssertionError as error:
                    last_error = error
                    self.driver.kill()
                    self.driver.wait()
            else:
                raise last_error
            self.session = Session(driver_url, self.capabilities())
            return self
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def pid(self):
        """The program's process: the driver's child running the binary."""
        for pid in process_tree(self.driver.pid)[1:]:
            try:
                if os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(self.binary):
                    return pid
            except OSError:
                continue
        raise AssertionError("the program's process was not found under the driver")

    @staticmethod
    def _driver_ready(driver_url):
        try:
            with urllib.request.urlopen(driver_url + "/status", timeout=2) as answer:
                return json.loads(answer.read())["value"].get("ready", True)
        except (OSError, ValueError):
            return False

    def __exit__(self, *exc):
        if self.session:
            self.session.close()
        if self.driver:
            stop(self.driver, 15)
        if self.xvfb:
            self.xvfb.close()
        if self._own_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)
        return False


class ServiceTestCase(unittest.TestCase):
    """A test case with the fake service up for each test and a helper to
    start the program; `self.service`, `self.workdir`."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="tamsy-e2e-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.service = FakeService(self.workdir)
        self.addCleanup(self.service.close)

    def program(self, **options):
        return Program(service=self.service, workdir=os.path.join(self.workdir, "program"), **options)


def main():
    unittest.main(verbosity=2)
