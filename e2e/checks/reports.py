"""Usage events and the pages' error reports in the real window: one event with its members at a
loopback analytics host, nothing at all without one, and page failures at the error collector
without the home folder or a login name, each reported once."""

import contextlib
import http.server
import json
import os
import re
import threading
import time

from checks.common import app_data, wait_for_settings, web_log_path
from driver import APP, expect, invoke, poll
from servers import collected, envelope_items

LONG_LOGIN = "e2e-login-name-of-unusual-length-0123456789"


def new_analytics_store():
    return {"lock": threading.Lock(), "requests": []}


def analytics_handler(store):
    """The update service's side that the pages talk to: keeps every request (method, path,
    headers, body); answers the changelog with an empty list and the rest with no content."""
    class Analytics(http.server.BaseHTTPRequestHandler):
        def _keep(self, body=b""):
            with store["lock"]:
                store["requests"].append((self.command, self.path, dict(self.headers), body))

        def _answer(self, status, body=b""):
            self.send_response(status)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Allow-Headers", "Content-Type")
            self.send_header("Access-Control-Allow-Methods", "GET, POST")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_OPTIONS(self):
            self._keep()
            self._answer(204)

        def do_GET(self):
            self._keep()
            self._answer(200, b"[]") if self.path == "/update/changelog" else self._answer(204)

        def do_POST(self):
            self._keep(self.rfile.read(int(self.headers.get("Content-Length") or 0)))
            self._answer(200, b"{}")

        def log_message(self, *args):
            pass

    return Analytics


# One analytics host for the whole e2e process, started when a run first asks for its address;
# only the runs that name it as their update host can reach it.
ANALYTICS = new_analytics_store()
_analytics_server = []


def analytics_host():
    if not _analytics_server:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), analytics_handler(ANALYTICS))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        _analytics_server.append(server)
    return f"http://127.0.0.1:{_analytics_server[0].server_address[1]}"


def analytics_posts(ctx):
    with ANALYTICS["lock"]:
        return [(headers, body) for method, path, headers, body in ANALYTICS["requests"]
                if method == "POST" and path == "/analytics"]


def reload_without_stored_language(d, ctx):
    """The start takes its language from the system when the settings file names none, and says
    so with a "language" event: the file is written once, then the page loads again without it."""
    settings = wait_for_settings(d, ctx, "the first settings", lambda s: s.get("minecraftVersions"))
    settings.pop("language", None)
    with open(app_data(ctx, "settings.json"), "w") as out:
        json.dump(settings, out)
    d.go(APP)


def check_language_event(d, ctx):
    d.wait_for("return !!window.__SHELL__", "the command channel")
    reload_without_stored_language(d, ctx)
    posts = poll(d, "the analytics event", lambda: analytics_posts(ctx))
    time.sleep(1.0)
    posts = analytics_posts(ctx)
    expect(len(posts) == 1, f"analytics requests: {posts!r}")
    headers, body = posts[0]
    event = json.loads(body)
    expect(list(event) == ["name", "value", "nativeId", "appVersion"], f"the event's members: {body!r}")
    native = invoke(d, "get_device_unique_id", {})
    version = invoke(d, "plugin:app|version", {})
    expect(native["ok"] and version["ok"], f"device id {native!r}, version {version!r}")
    wanted = {"name": "language", "value": "en", "nativeId": native["value"], "appVersion": f"linux-x86_64@{version['value']}"}
    expect(event == wanted, f"the event {event!r}, expected {wanted!r}")
    content_type = {name.lower(): value for name, value in headers.items()}.get("content-type", "")
    expect(content_type.startswith("application/json"), f"the event's headers: {headers!r}")
    stored = d.run("return window.localStorage.getItem('device_native_id')")
    expect(stored == native["value"], f"the cached identifier {stored!r}")


def check_no_analytics_without_host(d, ctx):
    d.wait_for("return !!window.__SHELL__", "the command channel")
    analytics_host()
    with ANALYTICS["lock"]:
        ANALYTICS["requests"].clear()
    reload_without_stored_language(d, ctx)
    wait_for_settings(d, ctx, "the language taken from the system", lambda s: s.get("language") == "en")
    time.sleep(2.0)
    expect(not analytics_posts(ctx), f"analytics requests without a host: {analytics_posts(ctx)!r}")
    stored = d.run("return window.localStorage.getItem('device_native_id')")
    expect(stored is None, f"an identifier was made without a host: {stored!r}")
    with contextlib.suppress(OSError):
        with open(web_log_path(ctx)) as log:
            records = [line for line in log if "[Analytics]" in line]
            expect(not records, f"analytics records without a host: {records!r}")


def collected_events(ctx, marker):
    return [json.loads(payload) for path, body in collected(ctx["collector"]) for header, payload in envelope_items(body)
            if header.get("type") == "event" and marker.encode() in payload]


def wait_for_one_event(d, ctx, marker, what):
    poll(d, what, lambda: collected_events(ctx, marker),
         lambda: f"; collected: {[body[:300] for _, body in collected(ctx['collector'])]!r}"[:2000])
    # A second report of the same failure would come right after the first.
    time.sleep(1.5)
    events = collected_events(ctx, marker)
    expect(len(events) == 1, f"{len(events)} reports of {what}: {events!r}"[:3000])
    return events[0]


def check_page_error_scrubbed(d, ctx):
    home = ctx["env"]["HOME"].rstrip("/")
    login = os.environ.get("USER") or "root"
    marker = f"e2e-scrub-{time.time_ns()}"
    d.run("const [marker, home, logins] = arguments;"
          "setTimeout(() => { throw new Error(marker + ' cannot read ' + home + '/.local/share/Vellumark/settings.json'"
          " + logins.map((name) => ' /home/' + name + '/notes').join('')"
          " + ' /run/media/' + logins[1] + '/USB/p.zip for ' + logins[1] + '@example.org'); });",
          marker, home, [LONG_LOGIN, login, "a"])
    event = wait_for_one_event(d, ctx, marker, "the page error")
    value = event.get("exception", {}).get("values", [{}])[0].get("value")
    wanted = (f"{marker} cannot read ~/.local/share/Vellumark/settings.json" + " /home/[user]/notes" * 3
              + " /run/media/[user]/USB/p.zip for [email]")
    expect(value == wanted, f"the reported error {value!r}, expected {wanted!r}")
    leaked = [body[:200] for _, body in collected(ctx["collector"])
              if home.encode() in body or LONG_LOGIN.encode() in body or f"/home/{login}/".encode() in body
              or f"{login}@example.org".encode() in body]
    expect(not leaked, f"personal data reached the collector: {leaked!r}")
    expect("ip_address" not in json.dumps(event.get("user", {})), f"the event's user: {event.get('user')!r}")


def check_interface_report_enriched(d, ctx):
    # A damaged settings file is one of the failures the interface records and reports itself.
    with open(app_data(ctx, "settings.json"), "w") as out:
        out.write("{damaged")
    d.go(APP)
    event = wait_for_one_event(d, ctx, "The settings file is not valid JSON", "the damaged settings file")
    version = invoke(d, "plugin:app|version", {})["value"]
    expect(event.get("release") == f"Vellumark@{version}", f"the report's release {event.get('release')!r}")
    contexts, tags = event.get("contexts", {}), event.get("tags", {})
    expect(contexts.get("app", {}).get("app_version") == version and contexts.get("os", {}).get("platform") == "linux",
           f"the report's contexts {contexts!r}")
    expect(tags.get("errorSource") == "load" and tags.get("app_version") == version and "server_name" not in tags,
           f"the report's tags {tags!r}")
    expect(event.get("extra", {}).get("logMessage", "").startswith("[load] [loadSettings]"), f"the report's extra {event.get('extra')!r}")
    expect(not re.search(re.escape(ctx["env"]["HOME"]), json.dumps(event)), "the home folder is in the report")


STEPS = {
    "analytics": [
        ("one usage event with its members at the analytics host", check_language_event, 60),
        ("a page error reaches the collector scrubbed, once", check_page_error_scrubbed, 25),
        ("the interface's own report arrives enriched, once", check_interface_report_enriched, 30),
    ],
    "no analytics host": [
        ("no usage event and no record without an analytics host", check_no_analytics_without_host, 60),
    ],
}
