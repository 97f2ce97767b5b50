"""Saving through what a creator's disk does to it: a data folder that fills up while a pack is
named, and an application killed a moment after a name was typed."""

import atexit
import json
import os
import signal
import subprocess
import tempfile
import time

from checks.common import app_data, read_json
from checks.skins import check_open_skin_page
from checks.window_life import web_processes
from driver import expect, poll

PACK_NAME = ".skin-form__box input:not([disabled])"
TOASTS = "return [...document.querySelectorAll('[data-sonner-toast]')].map(t => t.textContent).join(' | ')"
FULL_DISK_TEXT = "Your project could not be saved: There is not enough free space on the disk."


def full_disk_env():
    """The run's data folder on a small tmpfs of its own (the runner is root), mounted for this
    start and taken away when the runner ends."""
    mount_point = tempfile.mkdtemp(prefix="vellumark-full-disk-")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m,mode=0700", "tmpfs", mount_point], check=True)

    def take_away():
        subprocess.run(["umount", "-l", mount_point], check=False)
        os.rmdir(mount_point)

    atexit.register(take_away)
    return {"XDG_DATA_HOME": mount_point}


def filler(ctx):
    return os.path.join(ctx["env"]["XDG_DATA_HOME"], "filler.bin")


def fill_disk(ctx):
    """Fills the data folder's disk to the last byte."""
    fd = os.open(filler(ctx), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        for size in (1 << 20, 65536, 4096, 1):
            try:
                while True:
                    os.write(fd, b"\0" * size)
            except OSError:
                pass
    finally:
        os.close(fd)


def stored_pack_name(ctx):
    project = read_json(app_data(ctx, "Projects", ctx["skin_project"], "project.json")) or {}
    texts = ((project.get("skinPack") or {}).get("texts")) or [{}]
    return texts[0].get("packName")


def type_pack_name(d, text):
    field = d.find(PACK_NAME)
    d.cmd("POST", f"/element/{field}/click", {})
    d.cmd("POST", f"/element/{field}/value", {"text": text})


def check_full_disk_is_told_and_saved_once_freed(d, ctx):
    check_open_skin_page(d, ctx)
    fill_disk(ctx)
    type_pack_name(d, "Knights")
    poll(d, "the message that the disk is full", lambda: FULL_DISK_TEXT in (d.run(TOASTS) or ""),
         lambda: f" (toasts: {d.run(TOASTS)!r})")
    d.screenshot("full-disk-message")
    expect(stored_pack_name(ctx) in ("", None), f"project.json holds {stored_pack_name(ctx)!r} on a full disk")
    os.remove(filler(ctx))
    type_pack_name(d, " of Old")
    poll(d, "project.json to hold the name", lambda: stored_pack_name(ctx) == "Knights of Old",
         lambda: f" (project.json holds {stored_pack_name(ctx)!r})")
    poll(d, "the message to go", lambda: FULL_DISK_TEXT not in (d.run(TOASTS) or ""))


def check_killed_after_typing(d, ctx):
    check_open_skin_page(d, ctx)
    ctx["killed_project"] = ctx["skin_project"]
    type_pack_name(d, "Caret Still Here")
    # The driver answers once the keys are sent; the 200 ms count from the page holding the last.
    poll(d, "the page to hold the typed name",
         lambda: d.run("return document.querySelector(arguments[0]).value", PACK_NAME) == "Caret Still Here")
    expect(d.run("return document.activeElement === document.querySelector(arguments[0])", PACK_NAME),
           "the caret left the pack name field")
    time.sleep(0.2)
    apps = web_processes(ctx["env"]["HOME"], "vellumark")
    expect(apps, "the application's process was not found")
    for pid in apps:
        os.kill(pid, signal.SIGKILL)


def check_name_kept_after_kill(d, ctx):
    ctx["skin_project"] = ctx["killed_project"]
    name = stored_pack_name(ctx)
    expect(name == "Caret Still Here", f"after the kill project.json holds the pack name {name!r}: "
           + json.dumps(read_json(app_data(ctx, "Projects", ctx["skin_project"], "project.json")))[:300])


STEPS = {
    "full disk": [
        ("a full disk is told while a pack is named, and the name is saved once there is room", check_full_disk_is_told_and_saved_once_freed, 90),
    ],
    "killed while typing": [
        ("the application is killed 200 ms after a pack name is typed", check_killed_after_typing, 90),
    ],
    "after the kill": [
        ("project.json holds the name typed before the kill", check_name_kept_after_kill, 20),
    ],
}
