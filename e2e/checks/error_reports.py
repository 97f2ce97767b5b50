"""Error reports: a page's uncaught error and the release-health sessions reach the collector,
without the machine's name."""

import json
import re
import socket
import time

from driver import StepFailed, expect
from servers import collected, envelope_items


def check_page_error_report(d, ctx):
    d.run("setTimeout(() => { throw new Error('e2e page error'); });")
    def page_error_events():
        return [json.loads(payload) for path, body in collected(ctx['collector']) for header, payload in envelope_items(body)
                if header.get("type") == "event" and b"e2e page error" in payload]

    while not (events := page_error_events()):
        if d.deadline - time.monotonic() < 0.3:
            raise StepFailed(f"the page error never reached the collector: {collected(ctx['collector'])!r}"[:2000])
        time.sleep(0.2)
    exception = events[0].get("exception", {}).get("values", [{}])[0]
    expect(exception.get("type") == "Error" and exception.get("value") == "e2e page error"
           and exception.get("mechanism", {}).get("handled") is False, f"the reported page error: {events[0]!r}")
    paths = {path for path, body in collected(ctx['collector'])}
    expect(paths == {"/api/1/envelope/"}, f"the collector was posted to {paths!r}")


def check_reports_sent(d, ctx):
    # Each of the two starts opens its own release-health session.
    while True:
        items = [(header.get("type"), payload) for path, body in collected(ctx['collector']) for header, payload in envelope_items(body)]
        started = {update["sid"] for kind, payload in items if kind == "session"
                   for update in [json.loads(payload)] if update.get("init") is True and update.get("status") == "ok"}
        if len(started) >= 2:
            break
        if d.deadline - time.monotonic() < 0.3:
            raise StepFailed(f"sessions started: {started!r}; items received: {[kind for kind, _ in items]!r}")
        time.sleep(0.2)
    # A short host name turns up inside other words, so only a whole JSON text (or its dotted
    # domain form) counts as sending it.
    host = re.compile(b'"' + re.escape(socket.gethostname().encode()) + rb'(\.[^"]*)?"', re.IGNORECASE)
    leaked = [body[max(0, m.start() - 80):m.end() + 20] for path, body in collected(ctx['collector']) for m in host.finditer(body)]
    expect(not leaked, f"the host name {socket.gethostname()!r} was sent: {leaked!r}")


STEPS = {
    "first start": [
        ("a page error reaches the error collector", check_page_error_report, 20),
    ],
    # It needs the release-health sessions of both starts, and waits for the restart's own.
    "restart": [
        ("release-health session sent, no host name", check_reports_sent, 20),
    ],
}
