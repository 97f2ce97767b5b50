"""What comes back after the page's web process dies or the application is killed: the page
opens its project again on the page it was on and says what became of a packaging run in flight;
a page that dies again and again is stopped with the window's own message; the start after a
kill offers the killed run's project.

The driver's session ends with the web process it drove, so what follows a death of the web
process is watched from outside: the files, the log, the display."""

import os
import signal
import time
import zipfile

from checks.common import START_BUTTON, app_data, read_json
from checks.creator_steps import START, fill_project, output_path
from checks.saving import PACK_NAME, stored_pack_name, type_pack_name
from checks.skins import SKIN_PAGE, check_open_skin_page
from checks.window_life import display_screenshot, web_processes
from driver import answer_next_dialog, expect, poll

PACKAGE_PAGE = "/project/package/"
OFFER = ".reopen-offer"
# A package of this many incompressible bytes takes the packer a few seconds: long enough for
# the page to die while it writes.
BALLAST_BYTES = 400 << 20


def log_lines(ctx, text):
    """The lines of the run's logs that hold `text`."""
    folder = os.path.join(ctx["env"]["XDG_STATE_HOME"], "Vellumark", "logs")
    found = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), errors="replace") as log:
            found += [line for line in log if text in line]
    return found


def kill_the_page(d, ctx):
    """Kills the window's web process and waits for the one the window starts in its place."""
    home = ctx["env"]["HOME"]
    victims = web_processes(home)
    expect(victims, "no web process of the application was found")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    poll(d, "a new web process", lambda: [pid for pid in web_processes(home) if pid not in victims])


def check_page_comes_back_to_the_skin_page(d, ctx):
    check_open_skin_page(d, ctx)
    type_pack_name(d, "Knights of Dawn")
    poll(d, "project.json to hold the typed name", lambda: stored_pack_name(ctx) == "Knights of Dawn",
         lambda: f" (it holds {stored_pack_name(ctx)!r})")
    sent_home = len(log_lines(ctx, "No project found to edit"))
    kill_the_page(d, ctx)
    poll(d, "the page to open the project again on the skin page",
         lambda: log_lines(ctx, f"Opened the project again on {SKIN_PAGE}"))
    # Its images and the toasts' animations a moment to be painted.
    time.sleep(2)
    display_screenshot(ctx, "page-back-on-the-skin-page")
    expect(len(log_lines(ctx, "No project found to edit")) == sent_home, "the page was sent to the start page")
    expect(stored_pack_name(ctx) == "Knights of Dawn", f"project.json holds {stored_pack_name(ctx)!r} after the reload")
    sessions = app_data(ctx, "Sessions")
    newest = max((entry.path for entry in os.scandir(sessions) if entry.is_dir()), key=os.path.getmtime)
    named = ((read_json(os.path.join(newest, "session.json")) or {}).get("project") or {}).get("uuid")
    expect(named == ctx["skin_project"], f"the run's session names {named!r}, not the open project")


def temporary_archive_of(target):
    folder, name = os.path.split(target)
    return [entry for entry in os.listdir(folder) if entry.startswith(f".{name}.")]


def check_packaging_outcome_told_after_page_died(d, ctx):
    project_uuid = fill_project(d, "skin")
    ballast = app_data(ctx, "Projects", project_uuid, "out", "Content", "ballast.bin")
    os.makedirs(os.path.dirname(ballast), exist_ok=True)
    with open(ballast, "wb") as out:
        for _ in range(BALLAST_BYTES >> 20):
            out.write(os.urandom(1 << 20))
    target = output_path(ctx, "Knights-after-the-page-died.zip")
    answer_next_dialog(d, target, "save")
    d.click(START)
    poll(d, "the packer to write its temporary archive", lambda: temporary_archive_of(target))
    kill_the_page(d, ctx)
    expect(not os.path.exists(target), "the archive was finished before the page died; the check needs a longer run")
    poll(d, "the page to open the project again on the package page",
         lambda: log_lines(ctx, f"Opened the project again on {PACKAGE_PAGE}"))
    told = poll(d, "the page to tell what became of the run",
                lambda: log_lines(ctx, "Told what became of the work in flight: packaged"))
    expect(not log_lines(ctx, "Told what became of the work in flight: packagingFailed"), f"the run is told as failed: {told!r}")
    time.sleep(2)
    display_screenshot(ctx, "packaging-told-after-the-page-died")
    with zipfile.ZipFile(target) as archive:
        names = set(archive.namelist())
        expect({"Content/ballast.bin", "Content/skin_pack/skins.json"} <= names, f"the archive holds {sorted(names)[:20]!r}")
        expect(archive.testzip() is None, "an entry of the archive is damaged")
    expect(not temporary_archive_of(target), "the temporary archive was left behind")
    os.remove(ballast)


def check_page_that_keeps_dying_stops(d, ctx):
    d.wait_for("return !!window.__SHELL__ && !!document.querySelector(arguments[0])", "the start page", START_BUTTON)
    home = ctx["env"]["HOME"]
    reloads_before = len(log_lines(ctx, "the page is loaded again"))
    killed = set()
    for _ in range(20):
        fresh = []
        waited_until = time.monotonic() + 5
        while not fresh and time.monotonic() < waited_until:
            fresh = [pid for pid in web_processes(home) if pid not in killed]
            time.sleep(0.05)
        if not fresh:
            break
        # As a page that dies on every load: its page has loaded, then it dies.
        time.sleep(1)
        for pid in fresh:
            os.kill(pid, signal.SIGKILL)
        killed.update(fresh)
    poll(d, "the window to stop loading the page", lambda: log_lines(ctx, "it is not loaded again until asked"))
    time.sleep(3)
    display_screenshot(ctx, "page-stopped-after-repeated-deaths")
    reloads = len(log_lines(ctx, "the page is loaded again")) - reloads_before
    expect(reloads == 3, f"the page was loaded again {reloads} times, not 3, before the window stopped")
    expect(not [pid for pid in web_processes(home) if pid not in killed], "a web process was started after the stop")
    expect(web_processes(home, "vellumark"), "the application ended instead of showing its message")


def check_offer_after_kill(d, ctx):
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector(arguments[0])",
               "the offer on the start page", OFFER)
    text = d.run("return document.querySelector(arguments[0]).innerText", OFFER)
    expect("Caret Still Here" in text, f"the offer does not name the project: {text!r}")
    d.screenshot("reopen-offer-after-the-kill")
    d.click(f"{OFFER} .reopen-offer__reopen")
    d.wait_for("return location.pathname === '/project/art/'", "the art page of the reopened project")
    d.click(".project-frame__nav--forward")
    d.wait_for("return location.pathname === arguments[0] && !!document.querySelector(arguments[1])",
               "the skin page of the reopened project", SKIN_PAGE, PACK_NAME)
    name = d.run("return document.querySelector(arguments[0]).value", PACK_NAME)
    expect(name == "Caret Still Here", f"the reopened project's pack name is {name!r}")
    uuid = d.run("return window.__vellumarkAutomation.store.getState().project?.uuid")
    expect(uuid == ctx["killed_project"], f"the reopened project is {uuid!r}, not {ctx['killed_project']!r}")


STEPS = {
    "page died on the skin page": [
        ("the page comes back to the project on the skin page after its web process died",
         check_page_comes_back_to_the_skin_page, 90),
    ],
    "page died while packaging": [
        ("the page comes back to the package page and says the run in flight made its archive",
         check_packaging_outcome_told_after_page_died, 180),
    ],
    "page keeps dying": [
        ("a page whose web process dies again and again is stopped with the window's message",
         check_page_that_keeps_dying_stops, 120),
    ],
    "after the kill": [
        ("the start page offers the killed run's project, which opens with the typed name", check_offer_after_kill, 60),
    ],
}
