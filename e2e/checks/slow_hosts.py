"""Start-up while the outside hosts hang: the version list and the changelog host take the
connection and never answer. The start page must not wait for them, and a project made in the
first seconds, with an edit made while it is being saved, must reach the disk."""

import contextlib
import os
import time

from checks.common import START_BUTTON, app_data, home_texts, projects_listing, read_json, stored_projects, \
    web_log_tail
from driver import StepFailed, answer_next_dialog, expect, poll

START_PAGE_LIMIT_MS = 3000
FIRST_WRITE_LIMIT_S = 2.0


def check_start_page_soon(d, ctx):
    home_texts(d, "Select Pack Type to Begin", "the start page")
    shown_after_ms = d.run("return performance.now()")
    expect(shown_after_ms <= START_PAGE_LIMIT_MS,
           f"the start page appeared {shown_after_ms:.0f} ms after the page began loading")
    # The lists are asked for beside the start-up, so the first connection may come just after.
    poll(d, "a connection to the hanging host (the version list or the changelog)",
         lambda: ctx["silent"]["connections"] >= 1)


TILE = '.pack-tile[data-kind="{}"] .pack-tile__square'
QUICK_CLICKS = """
const [first, second] = arguments; const done = arguments[arguments.length - 1];
const started = performance.now();
document.querySelector(first).click();
setTimeout(() => {
  const tile = document.querySelector(second);
  if (!tile) return done("no tile " + second);
  tile.click();
  done(performance.now() - started);
}, 150);
"""


def check_project_written_soon(d, ctx):
    home_texts(d, "Select Pack Type to Begin", "the start page")
    # Both clicks come from the page itself, so the second lands while the first one's save is
    # under way however slowly WebDriver answers; the time limit counts from the first click.
    since_first_click_ms = d.run_async(QUICK_CLICKS, TILE.format("skin"), TILE.format("world"))
    expect(isinstance(since_first_click_ms, (int, float)), f"clicking the tiles: {since_first_click_ms!r}")
    clicked = time.monotonic() - since_first_click_ms / 1000
    ctx["edited_during_save"] = True

    def written():
        return [project for name, project in stored_projects(ctx) if project.get("uuid") == name]

    while not (found := written()):
        if time.monotonic() - clicked > FIRST_WRITE_LIMIT_S:
            raise StepFailed(f"no project.json {FIRST_WRITE_LIMIT_S} s after the click: {projects_listing(ctx)!r}; "
                             f"web log: {web_log_tail(ctx)!r}")
        time.sleep(0.05)
    expect(found[0].get("packType") in ("skin", "world_skin"), f"the first project written: {found[0]!r}")
    d.wait_for("return !document.querySelector(arguments[0]).disabled", "the start button to open", START_BUTTON)
    d.click(START_BUTTON)
    d.wait_for("return location.pathname === '/project/art/'", "the art page")


def check_edit_kept_after_close(d, ctx):
    expect(ctx.get("edited_during_save"), "the project was not made, so there is no edit to look for")
    time.sleep(1.0)  # whatever saves are still queued get the chance to run
    # Closing with a project open asks first; OK saves and closes. The window may be gone before
    # the click is answered.
    answer_next_dialog(d, True, "confirm")
    with contextlib.suppress(StepFailed):
        d.click(".window-bar__close")

    def window_gone():
        try:
            d.cmd("GET", "/title")
        except Exception:  # noqa: BLE001 - the session ends with the application
            return True
        return False

    poll(d, "the application to close", window_gone)
    projects = stored_projects(ctx)
    expect(len(projects) == 1, f"projects on disk after closing: {projects_listing(ctx)!r}")
    name, project = projects[0]
    expect(project.get("packType") == "world_skin" and project.get("uuid") == name,
           f"project.json after closing holds {project.get('packType')!r}, not the edit's \"world_skin\"; "
           f"web log: {web_log_tail(ctx)!r}")
    session_files = [read_json(app_data(ctx, "Sessions", folder, "session.json"))
                     for folder in os.listdir(app_data(ctx, "Sessions"))]
    kept = [s for s in session_files if isinstance(s, dict) and isinstance(s.get("project"), dict)]
    expect(any(s["project"].get("packType") == "world_skin" for s in kept),
           f"no session.json holds the edited project: {[s and s.get('project') for s in session_files]!r}")


STEPS = {
    "hosts that never answer": [
        ("start page within 3 s while the hosts hang", check_start_page_soon, 20),
        ("a project made at once is written within 2 s", check_project_written_soon, 20),
        ("an edit made during a save is on disk after closing", check_edit_kept_after_close, 20),
    ],
}
