#!/usr/bin/python3
"""Fake TamsyCorvel service for tests: HTTPS on 127.0.0.1, scriptable answers.

See tests/support/README.md for the interface. Standard library only.
"""

import argparse
import base64
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
TLS_PROFILES = {
    "trusted": ("server.pem", "server.key"),
    "untrusted": ("untrusted.pem", "untrusted.key"),
    "wrong-host": ("wrong-host.pem", "wrong-host.key"),
}
# Generated bodies go out in blocks of this size, made once per answer.
BLOCK = 64 * 1024


class Counts:
    """Requests being handled now and the most at one time, since a reset."""

    def __init__(self):
        self.active = 0
        self.max_active = 0


class State:
    def __init__(self, cert_dir):
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.cert_dir = cert_dir
        self.contexts = {}
        for name, (cert, key) in TLS_PROFILES.items():
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(os.path.join(cert_dir, cert), os.path.join(cert_dir, key))
            self.contexts[name] = ctx
        self.port = 0
        self.http_port = 0
        self.control_port = 0
        self.counts = Counts()
        self.earlier = []
        self.reset()

    def reset(self):
        with self.lock:
            self.tls = "trusted"
            self.scripts = {}
            self.requests = []
            self.chains = {}
            self.next_chain = 0
            self.connections = 0
            # TCP connections accepted on the service's two ports, counted
            # before any TLS handshake.
            self.accepted = {"https": 0, "http": 0}
            # Handlers of requests from before the reset may still be inside
            # (a slow answer the client gave up on): they keep counting in the
            # counts they entered with, and the new counts start at zero.
            self.earlier = [c for c in self.earlier + [self.counts] if c.active]
            self.counts = Counts()
            self.changed.notify_all()

    def origin(self):
        return "https://127.0.0.1:%d" % self.port

    def context(self):
        with self.lock:
            return self.contexts[self.tls]

    def accept(self, scheme):
        with self.lock:
            self.accepted[scheme] += 1

    def update(self, entry, **values):
        """Changes a recorded request (what its answer has sent so far)."""
        with self.lock:
            entry.update(values)

    def new_connection(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def enter(self):
        """Counts a request in; returns the counts that its leave() takes."""
        with self.lock:
            counts = self.counts
            counts.active += 1
            counts.max_active = max(counts.max_active, counts.active)
            self.changed.notify_all()
            return counts

    def hold_until_active(self, counts, count, timeout):
        with self.lock:
            # Once reached, the mark stays reached, although the first
            # released answers leave before the others wake.
            self.changed.wait_for(lambda: counts.max_active >= count, timeout)

    def leave(self, counts):
        with self.lock:
            counts.active -= 1
            self.changed.notify_all()

    def lingering(self):
        """Requests from before the last reset still being handled."""
        return sum(c.active for c in self.earlier)

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def script(self, routes):
        with self.lock:
            for key, answers in routes.items():
                if not isinstance(answers, list):
                    answers = [answers]
                self.scripts[key] = list(answers)

    def scripted(self, key):
        # Answers are used in order; the last one stays for every later request.
        with self.lock:
            answers = self.scripts.get(key)
            if not answers:
                return None
            return answers.pop(0) if len(answers) > 1 else answers[0]

    def add_chain(self, hops, status, then):
        with self.lock:
            self.next_chain += 1
            token = str(self.next_chain)
            self.chains[token] = (hops, status, then)
            return token

    def chain(self, token):
        with self.lock:
            return self.chains.get(token)


def handoff_answer(state):
    return {
        "status": 200,
        "json": {
            "expires_at": "2030-01-01T00:00:00Z",
            "handoff_url": state.origin() + "/desktop/auth/callback?token=test-token",
            "message": "Signed in.",
        },
    }


def page(title, text):
    body = (
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
        "<body><h1 id=\"title\">%s</h1><p id=\"text\">%s</p></body></html>" % (title, title, text)
    )
    return {"status": 200, "headers": [["Content-Type", "text/html; charset=utf-8"]], "body": body}


def default_answer(state, method, path):
    if method == "POST" and path in (
        "/api/desktop/auth/login",
        "/api/desktop/auth/register",
        "/api/desktop/auth/reset-password",
    ):
        return handoff_answer(state)
    if method == "POST" and path == "/api/desktop/auth/forgot-password":
        return {"status": 200, "json": {"message": "We have emailed your reset code."}}
    if method in ("GET", "HEAD"):
        if path == "/":
            return page("TamsyCorvel", "Service root")
        if path == "/desktop/auth/callback":
            return {"status": 302, "headers": [["Location", "/dashboard"]]}
        if path == "/desktop/auth/logged-out":
            return page("Signed out", "Signed out of TamsyCorvel")
        if path == "/dashboard/projection":
            return page("TamsyCorvel Projection", "Projection")
        if path == "/dashboard" or path.startswith("/dashboard/"):
            return page("TamsyCorvel Dashboard", "Dashboard " + path)
    return {"status": 404, "json": {"message": "Not Found"}}


class ServiceHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeTamsyCorvel/1"
    sys_version = ""

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        self.connection_id = self.server.state.new_connection()

    def do_any(self):
        state = self.server.state
        parsed = urllib.parse.urlsplit(self.path)
        path, query = parsed.path, parsed.query
        if path.startswith("/__control/"):
            return control(self, state, path)
        counts = state.enter()
        try:
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            try:
                text = body.decode("utf-8")
            except UnicodeDecodeError:
                text = None
            entry = {
                "scheme": self.server.scheme,
                "method": self.command,
                "path": path,
                "query": query,
                "target": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": text,
                "body_base64": base64.b64encode(body).decode("ascii"),
                "connection": self.connection_id,
                "time": time.monotonic(),
                "sent": 0,
                "ended": None,
            }
            state.record(entry)
            if path.startswith("/__hop/"):
                answer = hop_answer(state, path)
            else:
                # A route scripted with its query comes before the bare path.
                answer = (query and state.scripted("%s %s?%s" % (self.command, path, query))) \
                    or state.scripted(self.command + " " + path) or default_answer(state, self.command, path)
            self.send_answer(state, entry, counts, answer)
        finally:
            state.leave(counts)

    do_GET = do_POST = do_HEAD = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = do_any

    def reset_connection(self):
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            pass
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()

    def send_answer(self, state, entry, counts, a):
        ended = "complete"
        try:
            ended = self.send_answer_parts(state, entry, counts, a) or "complete"
        except OSError:
            # The client went away while the answer was being sent.
            self.close_connection = True
            ended = "broken"
        finally:
            state.update(entry, ended=ended)

    def send_answer_parts(self, state, entry, counts, a):
        """Sends the answer; returns how it ended when not "complete"."""
        if a.get("hold_until_active"):
            state.hold_until_active(counts, int(a["hold_until_active"]), float(a.get("hold_timeout", 60)))
        if a.get("delay_head"):
            time.sleep(float(a["delay_head"]))
        if a.get("reset") == "before_head":
            self.reset_connection()
            return "reset"
        status = int(a.get("status", 200))
        headers = [list(h) for h in a.get("headers", [])]
        if "redirect_hops" in a:
            token = state.add_chain(int(a["redirect_hops"]), int(a.get("redirect_status", 302)), a.get("then"))
            status = int(a.get("redirect_status", 302))
            headers.append(["Location", "/__hop/%s/1" % token])
        if "redirect_to_http" in a:
            status = int(a.get("status", 302))
            headers.append(["Location", "http://127.0.0.1:%d%s" % (state.http_port, a["redirect_to_http"])])
        generated = GeneratedBody(a) if ("body_size" in a or a.get("body_endless")) else None
        if generated:
            body = b""
        elif "json" in a:
            body = json.dumps(a["json"], separators=(",", ":")).encode("utf-8")
            if not any(h[0].lower() == "content-type" for h in headers):
                headers.append(["Content-Type", "application/json"])
        elif "body_base64" in a:
            body = base64.b64decode(a["body_base64"])
        else:
            body = a.get("body", "").encode("utf-8")
        no_body = self.command == "HEAD" or status in (204, 304) or 100 <= status < 200
        chunked = bool(a.get("chunked")) or (generated is not None and generated.size is None)
        if chunked:
            if not any(h[0].lower() == "transfer-encoding" for h in headers):
                headers.append(["Transfer-Encoding", "chunked"])
        elif not any(h[0].lower() == "content-length" for h in headers) and status != 204:
            headers.append(["Content-Length", str(generated.size if generated else len(body))])
        if a.get("close"):
            headers.append(["Connection", "close"])
            self.close_connection = True
        reason = a.get("reason") or self.responses.get(status, ("Scripted",))[0]
        head = "HTTP/1.1 %d %s\r\n" % (status, reason)
        head += "".join("%s: %s\r\n" % (k, v) for k, v in headers) + "\r\n"
        self.wfile.write(head.encode("latin-1"))
        if no_body:
            self.wfile.flush()
            return None
        if generated or chunked:
            return self.send_blocks(state, entry, generated.blocks() if generated else [body], chunked)
        cut = a.get("body_cut_after")
        reset = a.get("body_reset_after")
        pause_at = a.get("body_delay_after")
        if cut is not None or reset is not None:
            part = body[: int(cut if cut is not None else reset)]
            self.wfile.write(part)
            self.wfile.flush()
            state.update(entry, sent=len(part))
            if reset is not None:
                # Lets the client take in what was sent: a reset makes
                # the peer drop data it has not read yet.
                time.sleep(float(a.get("body_delay", 0)))
                self.reset_connection()
                return "reset"
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return "cut"
        if pause_at is not None:
            self.wfile.write(body[: int(pause_at)])
            self.wfile.flush()
            state.update(entry, sent=int(pause_at))
            time.sleep(float(a.get("body_delay", 0)))
            self.wfile.write(body[int(pause_at):])
        else:
            self.wfile.write(body)
        self.wfile.flush()
        state.update(entry, sent=len(body))
        return None

    def send_blocks(self, state, entry, blocks, chunked):
        """Writes the body block by block (as chunks when `chunked`), noting
        in the request's record how much went out."""
        sent = 0
        for block in blocks:
            if not block:
                continue
            if chunked:
                self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
            else:
                self.wfile.write(block)
            sent += len(block)
            state.update(entry, sent=sent)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()
        return None


class GeneratedBody:
    """A body made while it is sent, never held whole: body_prefix, then
    body_fill repeated, then body_suffix, body_size bytes in all; or, with
    body_endless, body_prefix and body_fill without end."""

    def __init__(self, a):
        self.prefix = a.get("body_prefix", "").encode("utf-8")
        self.suffix = a.get("body_suffix", "").encode("utf-8")
        fill = a.get("body_fill", "x").encode("utf-8") or b"x"
        # A whole number of fills per block keeps the pattern across blocks.
        self.block = fill * max(1, BLOCK // len(fill))
        self.size = None if a.get("body_endless") else int(a["body_size"])
        if self.size is not None and self.size < len(self.prefix) + len(self.suffix):
            raise ValueError("body_size is smaller than body_prefix and body_suffix")

    def blocks(self):
        yield self.prefix
        if self.size is None:
            while True:
                yield self.block
        left = self.size - len(self.prefix) - len(self.suffix)
        while left > 0:
            part = self.block[:left]
            left -= len(part)
            yield part
        yield self.suffix


def hop_answer(state, path):
    parts = path.split("/")  # "", "__hop", token, k
    found = state.chain(parts[2]) if len(parts) == 4 else None
    if not found:
        return {"status": 404, "json": {"message": "Not Found"}}
    hops, status, then = found
    k = int(parts[3])
    if k < hops:
        return {"status": status, "headers": [["Location", "/__hop/%s/%d" % (parts[2], k + 1)]]}
    return then or {"status": 200, "json": {"message": "End of the redirect chain."}}


def control(handler, state, path):
    length = int(handler.headers.get("Content-Length") or 0)
    raw = handler.rfile.read(length) if length > 0 else b""
    try:
        data = json.loads(raw) if raw.strip() else {}
    except ValueError:
        return reply(handler, 400, {"error": "body is not JSON"})
    method = handler.command
    if method == "GET" and path == "/__control/requests":
        with state.lock:
            return reply(handler, 200, list(state.requests))
    if method == "GET" and path == "/__control/stats":
        with state.lock:
            return reply(handler, 200, {
                "connections": state.connections,
                "accepted": dict(state.accepted),
                "active": state.counts.active,
                "max_concurrent": state.counts.max_active,
                "requests": len(state.requests),
                "lingering": state.lingering(),
            })
    if method == "GET" and path == "/__control/info":
        return reply(handler, 200, info(state))
    if method == "POST" and path == "/__control/script":
        state.script(data)
        return reply(handler, 200, {"ok": True})
    if method == "POST" and path == "/__control/reset":
        state.reset()
        return reply(handler, 200, {"ok": True})
    if method == "POST" and path == "/__control/tls":
        if data.get("profile") not in TLS_PROFILES:
            return reply(handler, 400, {"error": "unknown profile"})
        with state.lock:
            state.tls = data["profile"]
        return reply(handler, 200, {"ok": True})
    if method == "POST" and path == "/__control/down":
        state.service.down()
        return reply(handler, 200, {"ok": True})
    if method == "POST" and path == "/__control/up":
        state.service.up()
        return reply(handler, 200, {"ok": True})
    return reply(handler, 404, {"error": "unknown control request"})


def reply(handler, status, value):
    body = json.dumps(value).encode("utf-8")
    handler.send_response(status)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


def info(state):
    return {
        "port": state.port,
        "origin": state.origin(),
        "http_port": state.http_port,
        "control_port": state.control_port,
        "cert_dir": state.cert_dir,
        "ca_file": os.path.join(state.cert_dir, "ca.pem"),
        "server_cert": os.path.join(state.cert_dir, "server.pem"),
        "pid": os.getpid(),
    }


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024
    allow_reuse_address = True

    def __init__(self, address, state, scheme, counted):
        self.state = state
        self.scheme = scheme
        self.counted = counted
        super().__init__(address, ServiceHandler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a slow or
        # failing client never holds up the accept loop.
        # Head and body go out in separate writes; without this, Nagle and
        # delayed ACKs cost each answer some 40 ms.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.counted:
            self.state.accept(self.scheme)
        if self.scheme == "https":
            try:
                request.settimeout(60)
                request = self.state.context().wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        try:
            self.RequestHandlerClass(request, client_address, self)
        except OSError:
            pass
        finally:
            if self.scheme == "https":
                try:
                    request.close()
                except OSError:
                    pass


class Listener:
    """A server on a fixed port that can stop listening and start again."""

    def __init__(self, port, state, scheme, counted=True):
        self.state = state
        self.scheme = scheme
        self.counted = counted
        self.lock = threading.Lock()
        self.server = Server(("127.0.0.1", port), state, scheme, counted)
        self.port = self.server.server_address[1]
        self.start()

    def start(self):
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()

    def down(self):
        with self.lock:
            if self.server:
                self.server.shutdown()
                self.server.server_close()
                self.server = None

    def up(self):
        with self.lock:
            if not self.server:
                self.server = Server(("127.0.0.1", self.port), self.state, self.scheme, self.counted)
                self.start()


def write_port_file(path, text):
    """Writes `text` to `path` whole: a reader never sees half of it."""
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def watch_parent(parent):
    while True:
        time.sleep(0.5)
        if os.getppid() != parent:
            os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cert-dir", required=True, help="TLS material; made here when missing")
    parser.add_argument("--port", type=int, default=0, help="HTTPS service port (0 = pick one)")
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--port-file", help="where to write the ports as JSON once listening")
    args = parser.parse_args()

    if not os.path.exists(os.path.join(args.cert_dir, "server.pem")):
        subprocess.run(["sh", os.path.join(HERE, "make_test_certs.sh"), args.cert_dir], check=True)
    state = State(os.path.abspath(args.cert_dir))
    state.service = Listener(args.port, state, "https")
    state.port = state.service.port
    plain = Listener(0, state, "http")
    state.http_port = plain.port
    control_listener = Listener(args.control_port, state, "http", counted=False)
    state.control_port = control_listener.port

    text = json.dumps(info(state))
    if args.port_file:
        write_port_file(args.port_file, text)
    print(text, flush=True)
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    threading.Event().wait()


if __name__ == "__main__":
    main()
