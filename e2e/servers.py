"""The loopback servers the end-to-end checks stand up in place of the outside world: another
origin, the Bedrock version list, an error-report collector and a host that never answers."""

import contextlib
import functools
import http.server
import json
import os
import socket
import threading

VERSION_LIST = json.dumps({"windows": {"stable": "1.21.50", "versions": ["1.21.50", "1.21.40"]}, "other": 1}).encode()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def foreign_server(root):
    """A page of another origin, which must get no command channel."""
    with open(os.path.join(root, "index.html"), "w") as out:
        out.write("<!DOCTYPE html><title>Elsewhere</title><p>another origin</p>")
    handler = functools.partial(Quiet, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()


@contextlib.contextmanager
def local_server(handler_class):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_class)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        yield server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()


def version_list_handler(ctx):
    """Answers every GET with VERSION_LIST and notes in ctx["versions_asked"] that it was asked."""
    class VersionList(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            ctx["versions_asked"] = True
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(VERSION_LIST)))
            self.end_headers()
            self.wfile.write(VERSION_LIST)

        def log_message(self, *args):
            pass

    return VersionList


def new_collector():
    return {"lock": threading.Lock(), "bodies": []}


def collector_handler(store):
    """Keeps every POST body with its path, as an error-report service would receive it."""
    class Collector(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            with store["lock"]:
                store["bodies"].append((self.path, body))
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"{}")

        def log_message(self, *args):
            pass

    return Collector


def collected(store):
    with store["lock"]:
        return list(store["bodies"])


def envelope_items(body):
    """The (item header, payload) pairs of an envelope: lines of header, then payload (by length or line)."""
    items, rest = [], body.split(b"\n", 1)[1] if b"\n" in body else b""
    while rest.strip():
        header_line, _, rest = rest.partition(b"\n")
        header = json.loads(header_line)
        if "length" in header:
            payload, rest = rest[:header["length"]], rest[header["length"] + 1:]
        else:
            payload, _, rest = rest.partition(b"\n")
        items.append((header, payload))
    return items


@contextlib.contextmanager
def silent_server(store):
    """Takes every connection and reads what is sent, but never answers: a host that hangs.
    store["connections"] counts the connections taken."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    held, stop = [], threading.Event()
    store["connections"] = 0

    def accept():
        while not stop.is_set():
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            held.append(connection)
            store["connections"] += 1

    threading.Thread(target=accept, daemon=True).start()
    try:
        yield listener.getsockname()[1]
    finally:
        stop.set()
        with contextlib.suppress(OSError):
            listener.shutdown(socket.SHUT_RDWR)
        listener.close()
        for connection in held:
            with contextlib.suppress(OSError):
                connection.close()


def update_handler(store):
    """An update host: the release description for store["current"] (a version) at
    /update/linux/<current>/x86_64, HTTP 204 for every other version, the package at /package.
    store["release"] is the description's JSON bytes, store["package"] the package's path;
    store["asked"] lists every path asked for. Both addresses have moved once: the description's
    answers a 301 to /moved/..., and /package-moved a 302 to /package."""
    class UpdateHost(http.server.BaseHTTPRequestHandler):
        def moved(self, status, location):
            self.send_response(status)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_GET(self):
            store.setdefault("asked", []).append(self.path)
            current = f"/update/linux/{store['current']}/x86_64"
            if self.path == current:
                return self.moved(301, "/moved" + current)
            if self.path == "/package-moved":
                return self.moved(302, "/package")
            if self.path == "/moved" + current:
                body, kind = store["release"], "application/json"
            elif self.path.startswith("/update/"):
                self.send_response(204)
                self.end_headers()
                return
            elif self.path == "/package":
                with open(store["package"], "rb") as package:
                    body, kind = package.read(), "application/octet-stream"
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return UpdateHost
