"""The window through what a creator's machine does to it: a second start on the same home, a
web process that dies."""

import contextlib
import os
import shutil
import signal
import subprocess
import time

from checks.common import app_data
from driver import EXE, SHOTS, expect, invoke, poll


def window_visible(d):
    answer = invoke(d, "plugin:window|is_visible", {})
    expect(answer.get("ok") is True, f"is_visible: {answer!r}")
    return answer["value"]


def second_start_brings_first_to_front(d, ctx, what=""):
    hidden = invoke(d, "plugin:window|hide", {})
    expect(hidden == {"ok": True, "value": None}, f"hiding the window: {hidden!r}")
    expect(not window_visible(d), "the window is still shown after hiding it")
    # The second start has no display of its own: it must end before it would need one.
    env = {key: value for key, value in ctx["env"].items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    started = time.monotonic()
    second = subprocess.run([EXE], env=env, capture_output=True, timeout=20)
    expect(second.returncode == 0, f"{what}the second start ended with {second.returncode}: {second.stderr[-2000:]!r}")
    expect(time.monotonic() - started < 10, f"{what}the second start took more than 10 s to end")
    poll(d, f"{what}the first window to come to the front", lambda: window_visible(d))


def check_second_start_brings_first_to_front(d, ctx):
    d.wait_for("return !!window.__SHELL__ && !!document.querySelector('.home__buttons button')", "the start page")
    second_start_brings_first_to_front(d, ctx)


def check_second_start_whatever_stands_at_the_lock(d, ctx):
    """The first start's lock file removed, or replaced by a link or a folder, while it runs: a
    second start still finds it and ends, and what the link led to is left as it was."""
    d.wait_for("return !!window.__SHELL__ && !!document.querySelector('.home__buttons button')", "the start page")
    lock = app_data(ctx, ".instance.lock")
    settings = app_data(ctx, "settings.json")
    with open(settings, "rb") as kept:
        settings_before = kept.read()

    def clear():
        if os.path.islink(lock) or os.path.isfile(lock):
            os.remove(lock)
        elif os.path.isdir(lock):
            shutil.rmtree(lock)

    def folder_with_a_file():
        os.mkdir(lock)
        with open(os.path.join(lock, "kept.txt"), "w") as kept:
            kept.write("kept")

    for what, plant in [("removed", lambda: None), ("a dangling link", lambda: os.symlink(lock + ".gone", lock)),
                        ("a link to the settings", lambda: os.symlink(settings, lock)),
                        ("a folder", folder_with_a_file)]:
        clear()
        plant()
        second_start_brings_first_to_front(d, ctx, f"with the lock file {what}: ")
        with open(settings, "rb") as now:
            expect(now.read() == settings_before, f"with the lock file {what}: the settings file changed")
    clear()


def web_processes(home, command="WebKitWebProces"):
    """The web processes of the application that runs on `home`."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/comm") as comm:
                if not comm.read().startswith(command):
                    continue
            with open(f"/proc/{name}/environ", "rb") as environ:
                if f"HOME={home}".encode() in environ.read().split(b"\0"):
                    found.append(int(name))
        except OSError:
            pass
    return found


# Run by the system's Python, which has GTK's bindings: the display as a picture.
GRAB_DISPLAY = """
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], "png", [], [])
"""


def display_screenshot(ctx, name):
    """The virtual display the application shows its window on, as a picture in the screenshots
    folder: what the driver cannot show once the web process it drove died (the page loaded after
    it, the window's own message). Quietly nothing without the system's GTK bindings."""
    for pid in web_processes(ctx["env"]["HOME"], "vellumark"):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                variables = dict(item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item)
        except OSError:
            continue
        env = {key: variables[key.encode()].decode() for key in ("DISPLAY", "XAUTHORITY") if key.encode() in variables}
        if "DISPLAY" not in env:
            continue
        with contextlib.suppress(OSError, subprocess.SubprocessError):
            subprocess.run(["/usr/bin/python3", "-c", GRAB_DISPLAY, os.path.join(SHOTS, name + ".png")],
                           env=dict(env, PATH="/usr/bin:/bin"), capture_output=True, timeout=20)
        return


def logs_holding(ctx, text):
    folder = os.path.join(ctx["env"]["XDG_STATE_HOME"], "Vellumark", "logs")
    found = []
    for name in os.listdir(folder) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), errors="replace") as log:
            if text in log.read():
                found.append(name)
    return found


def check_killed_web_process_recovers(d, ctx):
    d.wait_for("return !!window.__SHELL__ && !!document.querySelector('.home__buttons button')", "the start page")
    settings = app_data(ctx, "settings.json")
    written_before = os.stat(settings).st_mtime_ns
    victims = web_processes(ctx["env"]["HOME"])
    expect(victims, "no web process of the application was found")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    killed_at = time.monotonic()
    # The driver's session ends with the web process it drove; the window is watched from outside:
    # a new web process, whose page starts up and writes the settings again, as every start does.
    poll(d, "a new web process", lambda: [pid for pid in web_processes(ctx["env"]["HOME"]) if pid not in victims])
    poll(d, "the new page to write the settings", lambda: os.stat(settings).st_mtime_ns != written_before,
         lambda: f" (application {web_processes(ctx['env']['HOME'], 'vellumark')})")
    expect(time.monotonic() - killed_at < 15, "the window took more than 15 s to answer again")
    expect(logs_holding(ctx, "web process ended"), "the end of the web process was not logged")


STEPS = {
    "window life": [
        ("a second start brings the first window to the front and ends", check_second_start_brings_first_to_front, 40),
        ("a second start finds the first whatever stands at its lock file", check_second_start_whatever_stands_at_the_lock,
         90),
        ("a killed web process is replaced and the page answers again", check_killed_web_process_recovers, 40),
    ],
}
