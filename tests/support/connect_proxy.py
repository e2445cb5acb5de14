#!/usr/bin/python3
"""A tiny recording HTTP proxy on 127.0.0.1 for tests (standard library only).

CONNECT host:port opens a tunnel and is recorded; GET /__log answers the
records as JSON ([{"method", "target", "headers"}...]); POST /__log/clear
empties them. Plain absolute-form requests are recorded and answered 502.
"""

import argparse
import json
import os
import select
import socket
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Run as a script from its own directory, which is on sys.path.
from fake_service import reply, watch_parent, write_port_file

LOG = []
LOCK = threading.Lock()


class ProxyHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with LOCK:
            LOG.append({
                "method": self.command,
                "target": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
            })

    def answer(self, status, value):
        reply(self, status, value)

    def do_GET(self):
        if self.path == "/__log":
            with LOCK:
                return self.answer(200, list(LOG))
        self.record()
        self.answer(502, {"error": "only CONNECT is proxied"})

    def do_POST(self):
        if self.path == "/__log/clear":
            with LOCK:
                LOG.clear()
            return self.answer(200, {"ok": True})
        self.record()
        self.answer(502, {"error": "only CONNECT is proxied"})

    do_HEAD = do_GET

    def do_CONNECT(self):
        self.record()
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=30)
        except (OSError, ValueError):
            self.send_response(502)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        upstream.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        pipe(self.connection, upstream)


def pipe(a, b):
    sockets = [a, b]
    try:
        while True:
            ready, _, _ = select.select(sockets, [], [], 60)
            if not ready:
                return
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        pass
    finally:
        b.close()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), ProxyHandler)
    text = json.dumps({"port": server.server_address[1], "pid": os.getpid()})
    if args.port_file:
        write_port_file(args.port_file, text)
    print(text, flush=True)
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
