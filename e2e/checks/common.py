"""Where the application keeps its files under the run's home, and the start page's controls,
for the checks files that need them."""

import contextlib
import json
import os
import time

from driver import StepFailed

START_BUTTON = ".home__buttons button:nth-child(2)"


def app_data(ctx, *parts):
    return os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", *parts)


def web_log_path(ctx):
    return os.path.join(ctx["env"]["XDG_STATE_HOME"], "Vellumark", "logs", time.strftime("%Y-%m-%d", time.gmtime()) + ".log")


def web_log_tail(ctx):
    with contextlib.suppress(OSError):
        with open(web_log_path(ctx)) as log:
            return log.read()[-1500:]
    return None


def read_json(path):
    with contextlib.suppress(OSError, ValueError):
        with open(path) as stored:
            return json.load(stored)
    return None


def read_settings(ctx):
    return read_json(app_data(ctx, "settings.json"))


def wait_for_settings(d, ctx, what, condition):
    while True:
        settings = read_settings(ctx)
        if settings is not None and condition(settings):
            return settings
        if d.deadline - time.monotonic() < 0.3:
            raise StepFailed(f"timed out waiting for {what} in settings.json: {settings!r}")
        time.sleep(0.2)


def stored_projects(ctx):
    """(folder name, project.json) of every readable project under Projects/."""
    projects = app_data(ctx, "Projects")
    found = []
    for name in sorted(os.listdir(projects)) if os.path.isdir(projects) else []:
        project = read_json(os.path.join(projects, name, "project.json"))
        if isinstance(project, dict):
            found.append((name, project))
    return found


def projects_listing(ctx):
    projects = app_data(ctx, "Projects")
    if not os.path.isdir(projects):
        return {}
    return {name: os.listdir(os.path.join(projects, name)) for name in os.listdir(projects)}


def home_texts(d, wanted, what):
    return d.wait_for("return document.readyState === 'complete' && (() => { const b = document.querySelector(arguments[0]);"
                      " return b && b.innerText.trim() === arguments[1]; })()", what, START_BUTTON, wanted)


def open_settings(d):
    """Opens the settings dialog as a user does: the title bar's main menu, then Settings."""
    d.wait_for("return !!document.querySelector('[data-menu=\"main\"]')", "the title bar's main menu")
    d.click('[data-menu="main"]')
    d.wait_for("return !!document.querySelector('[role=\"menu\"] [data-action=\"toggleSettings\"]')", "the main menu")
    d.click('[role="menu"] [data-action="toggleSettings"]')
