"""Choosing a pack type on the start page and starting a project."""

import contextlib
import json
import os
import time

from checks.common import START_BUTTON, web_log_tail
from driver import APP, StepFailed


def check_pack_type_start(d, ctx):
    # No fresh load here: the start page shows before the session is loaded, and a project made in
    # that moment is only written by the next save. The earlier steps of this run let it settle.
    if d.run("return location.pathname") != "/":
        d.go(APP)
        time.sleep(2)
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector(arguments[0])",
               "the start page", START_BUTTON)
    tile = d.find('.pack-tile[data-kind="skin"] .pack-tile__square')
    d.cmd("POST", f"/element/{tile}/click", {})
    d.wait_for("return !document.querySelector(arguments[0]).disabled", "the start button to open", START_BUTTON)
    start = d.find(START_BUTTON)
    d.cmd("POST", f"/element/{start}/click", {})
    d.wait_for("return location.pathname === '/project/art/'", "the art page")
    projects = os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", "Projects")
    while True:
        found = []
        for name in os.listdir(projects) if os.path.isdir(projects) else []:
            with contextlib.suppress(OSError, ValueError):
                with open(os.path.join(projects, name, "project.json")) as stored:
                    found.append((name, json.load(stored)))
        if any(project.get("uuid") == name and project.get("packType") == "skin" for name, project in found):
            return
        if d.deadline - time.monotonic() < 0.3:
            listing = {name: os.listdir(os.path.join(projects, name)) for name in os.listdir(projects)}
            raise StepFailed(f"no skin project under Projects/: {listing!r}; web log: {web_log_tail(ctx)!r}")
        time.sleep(0.2)


STEPS = {
    "restart": [
        ("a pack type chosen and started", check_pack_type_start, 20),
    ],
}
