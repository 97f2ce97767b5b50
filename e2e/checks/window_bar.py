"""The title bar in the real window: its menus by click and by shortcut, the window manager's
close, which asks while a project is open and closes once the project is saved, and an update
found at a loopback update host, installed into a copy of the application and relaunched."""

import atexit
import base64
import contextlib
import json
import os
import shutil
import subprocess
import tempfile
import time

from checks.common import START_BUTTON
from driver import APP, EXE, StepFailed, answer_next_dialog, expect, invoke, poll
from servers import local_server, update_handler

CTRL = "\ue009"
MENU = '[role="menu"]'
DIALOG = '[role="dialog"]'


def press_with_ctrl(d, key):
    d.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
        {"type": "keyDown", "value": CTRL}, {"type": "keyDown", "value": key},
        {"type": "keyUp", "value": key}, {"type": "keyUp", "value": CTRL}]}]})
    d.cmd("DELETE", "/actions")


def present(d, css):
    return d.run("return !!document.querySelector(arguments[0])", css)


def choose_from_edit_menu(d, action):
    d.click('[data-menu="edit"]')
    d.wait_for("return !!document.querySelector(arguments[0])", "the Edit menu", MENU)
    d.click(f'[data-action="{action}"]')
    d.wait_for("return !document.querySelector(arguments[0])", "the Edit menu to close", MENU)


def check_edit_menu_on_fresh_page(d, ctx):
    # Each address typed opens a fresh page on which nothing has had the focus yet.
    d.go(APP)
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector('[data-menu=\"edit\"]')",
               "the title bar's menus")
    d.go(APP + "?second")
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector('[data-menu=\"edit\"]')",
               "the second page")
    expect(d.run("return document.activeElement === document.body || !document.activeElement"),
           "something had the focus on the fresh page")
    choose_from_edit_menu(d, "selectAll")
    # The title bar's own texts cannot be selected; the start page's can.
    d.wait_for("return window.getSelection().toString().includes('Pack')", "Select All to select the page")
    d.screenshot("window-bar-select-all-fresh-page")
    choose_from_edit_menu(d, "undo")
    d.wait_for("return document.readyState === 'complete' && location.search === ''", "Undo to go back a page")
    d.wait_for("return !!document.querySelector('[data-menu=\"edit\"]')", "the menus after Undo")
    choose_from_edit_menu(d, "redo")
    d.wait_for("return document.readyState === 'complete' && location.search === '?second'", "Redo to go forward again")


def check_quit_labels_in_spanish(d, ctx):
    # The first start ends in Spanish; the quit confirmation is the native dialog, answered
    # without showing it, and what it would have shown is read back from the native side.
    start_project(d)
    answer_next_dialog(d, False, "confirm")
    press_with_ctrl(d, "q")

    def shown():
        answer = invoke(d, "plugin:e2e|last_dialog", {})
        return answer.get("value") if answer.get("ok") else None

    dialog = poll(d, "the quit confirmation", shown)
    expect(dialog == {"dialog": "confirm", "title": "Vellumark",
                      "message": "¿Seguro que quieres cerrar la aplicación? ¡Perderás todos los datos!",
                      "ok": "Cerrar", "cancel": "Cancelar"}, f"the quit confirmation showed {dialog!r}")
    time.sleep(2)
    expect(window_open(d), "the window closed although the quit was cancelled")
    d.screenshot("window-bar-quit-cancelled-spanish")


def check_menu_by_click(d, ctx):
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector('[data-menu=\"file\"]')",
               "the title bar's menus")
    # On this system the bar takes the GNOME style: three round buttons 24 px across.
    sizes = d.run("return [...document.querySelectorAll('.window-bar--gnome .window-bar__buttons button')].map(b => {"
                  " const r = b.getBoundingClientRect(); return [r.width, r.height, getComputedStyle(b).borderRadius]; })")
    expect(sizes == [[24, 24, "50%"]] * 3, f"the window buttons measure {sizes!r}")
    d.click('[data-menu="file"]')
    d.wait_for("return !!document.querySelector(arguments[0])", "the File menu", MENU)
    entries = d.run("return [...document.querySelectorAll('[role=\"menu\"] [role=\"menuitem\"]')].map(e => e.textContent)")
    expect(entries[:3] == ["Import FileCtrl+I", "Save FileCtrl+S", "Export FileCtrl+E"], f"File menu entries: {entries!r}")
    d.screenshot("window-bar-file-menu-open")
    # Escape closes it; then the main menu's Settings entry opens the settings dialog.
    d.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
        {"type": "keyDown", "value": "\ue00c"}, {"type": "keyUp", "value": "\ue00c"}]}]})
    d.wait_for("return !document.querySelector(arguments[0])", "the menu to close on Escape", MENU)
    d.click('[data-menu="main"]')
    d.wait_for("return !!document.querySelector(arguments[0])", "the main menu", MENU)
    d.click('[data-action="toggleSettings"]')
    d.wait_for("return !!document.querySelector(arguments[0])", "the settings dialog", DIALOG)


def check_shortcut(d, ctx):
    expect(present(d, DIALOG), "the settings dialog is not open before the shortcut")
    press_with_ctrl(d, ",")
    d.wait_for("return !document.querySelector(arguments[0])", "Ctrl+, to close the settings dialog", DIALOG)
    press_with_ctrl(d, ",")
    d.wait_for("return !!document.querySelector(arguments[0])", "Ctrl+, to open it again", DIALOG)
    press_with_ctrl(d, ",")
    d.wait_for("return !document.querySelector(arguments[0])", "Ctrl+, to close it again", DIALOG)


def check_paste(d, ctx):
    written = invoke(d, "plugin:clipboard-manager|write_text", {"text": "pasted from the menu"})
    expect(written == {"ok": True, "value": None}, f"writing the clipboard: {written!r}")
    d.run("""const field = document.createElement('input'); field.id = 'e2e-field'; field.value = 'ab';
document.body.appendChild(field); field.focus(); field.setSelectionRange(1, 1);""")
    d.click('[data-menu="edit"]')
    d.wait_for("return !!document.querySelector(arguments[0])", "the Edit menu", MENU)
    d.click('[data-action="paste"]')
    d.wait_for("return document.getElementById('e2e-field').value === 'apasted from the menub'",
               "the clipboard's text in the field")
    expect(d.run("return document.activeElement && document.activeElement.id") == "e2e-field",
           "the focus did not go back to the field")
    d.run("document.getElementById('e2e-field').remove()")


def start_project(d):
    if d.run("return location.pathname") != "/":
        d.go(APP)
    d.wait_for("return !!document.querySelector(arguments[0])", "the start page", START_BUTTON)
    time.sleep(2)  # the session settles before a project is made
    tile = d.find('.pack-tile[data-kind="skin"] .pack-tile__square')
    d.cmd("POST", f"/element/{tile}/click", {})
    d.wait_for("return !document.querySelector(arguments[0]).disabled", "the start button", START_BUTTON)
    d.click(START_BUTTON)
    d.wait_for("return location.pathname === '/project/art/'", "the art page")


def window_open(d):
    try:
        return invoke(d, "plugin:window|is_visible", {}) == {"ok": True, "value": True}
    except Exception:  # noqa: BLE001 - a closed window ends the session
        return False


def check_window_manager_close(d, ctx):
    start_project(d)
    # Cancel: the window stays, well past the time the native side waits for an answer.
    answer_next_dialog(d, False, "confirm")
    invoke(d, "plugin:e2e|window_manager_close", {})
    time.sleep(7)
    expect(window_open(d), "the window closed although the close was cancelled")
    # OK: the project is saved, then the window closes. Had the first close not asked, this
    # one would have taken the queued Cancel.
    projects = os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", "Projects")
    answer_next_dialog(d, True, "confirm")
    invoke(d, "plugin:e2e|window_manager_close", {})
    poll(d, "the window to close after OK", lambda: not window_open(d))
    saved = [name for name in os.listdir(projects) if os.path.isfile(os.path.join(projects, name, "project.json"))]
    expect(saved, "no project was saved before the window closed")


# ---- the update, from the notice to the new version running ----

# The test build's VELLUMARK_NEXT_VERSION.
NEW_VERSION = "1.0.9"
_update = {"current": "1.0.8", "stack": contextlib.ExitStack()}
atexit.register(_update["stack"].close)


def _run(command, **options):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **options)


def build_new_version():
    """The test build's copy of the application that reports NEW_VERSION (its CMake setting
    VELLUMARK_NEXT_VERSION), linked beside the application from the same objects."""
    package = os.path.join(os.path.dirname(EXE), "vellumark-next-version")
    if not os.path.exists(package):
        raise StepFailed(f"{package} is missing: scripts/build makes it in every test build")
    return package


def update_env(ports):
    """Stands up the update host with a signed release of the new version, and installs a copy of
    this build where the update may replace it; answers the settings that point the application
    at them. Runs before the application starts."""
    work = tempfile.mkdtemp(prefix="vellumark-e2e-update-")
    _update["stack"].callback(shutil.rmtree, work, True)
    package = build_new_version()
    install = os.path.join(work, "install")
    os.makedirs(install)
    installed = os.path.join(install, "vellumark")
    shutil.copy2(EXE, installed)
    public, secret, signature = (os.path.join(work, name) for name in ("key.pub", "key.sec", "package.minisig"))
    _run(["minisign", "-G", "-W", "-p", public, "-s", secret])
    _run(["minisign", "-S", "-s", secret, "-m", package, "-x", signature, "-t", f"vellumark {NEW_VERSION}"])
    with open(public, "rb") as key, open(signature, "rb") as signed:
        pubkey, signature_text = base64.b64encode(key.read()).decode(), base64.b64encode(signed.read()).decode()
    port = _update["stack"].enter_context(local_server(update_handler(_update)))
    host = f"http://127.0.0.1:{port}"
    _update.update(package=package, installed=installed, release=json.dumps({
        "version": NEW_VERSION, "date": "2026-12-16T12:00:00Z", "notes": "e2e",
        "platforms": {"linux-x86_64": {"url": f"{host}/package-moved", "signature": signature_text}}}).encode())
    return {"VELLUMARK_UPDATE_HOST": host, "VELLUMARK_UPDATE_PUBKEY": pubkey}


def check_update_notice(d, ctx):
    # The session was opened on this build; the update must replace a copy, so it starts again there.
    d.close()
    caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
        "binary": _update["installed"], "args": ["--automation"]}}}}
    d.session = d.request("POST", "/session", caps)["sessionId"]
    d.cmd("POST", "/timeouts", {"script": 60000, "pageLoad": 30000, "implicit": 0})
    version = invoke(d, "plugin:app|version", {})
    expect(version == {"ok": True, "value": "1.0.8"}, f"the installed copy reports {version!r}")
    d.wait_for("return [...document.querySelectorAll('h2')].some(h => h.textContent === 'Found a new update!')",
               "the update notice")
    expect(present(d, ".window-bar__update"), "no Update button while the update is waiting")
    d.screenshot("update-notice")


def check_update_installed(d, ctx):
    d.run("[...document.querySelectorAll('[role=\"dialog\"] button')].find(b => b.textContent === 'Download').click()")
    new_check = f"/update/linux/{NEW_VERSION}/x86_64"
    poll(d, "the relaunched application's own update check", lambda: new_check in _update.get("asked", []),
         lambda: f"; asked: {_update.get('asked')!r}")
    asked = _update["asked"]
    for hop in ("/update/linux/1.0.8/x86_64", "/moved/update/linux/1.0.8/x86_64", "/package-moved", "/package"):
        expect(hop in asked, f"the update service did not ask for {hop}: {asked!r}")
    with open(_update["installed"], "rb") as installed, open(_update["package"], "rb") as package:
        expect(installed.read() == package.read(), "the installed file is not the new version")
    expect(os.listdir(os.path.dirname(_update["installed"])) == ["vellumark"], "files left in the install folder")


STEPS = {
    "first start": [
        ("the quit confirmation's buttons in Spanish", check_quit_labels_in_spanish, 60),
    ],
    "window bar": [
        ("the Edit menu acts on a fresh page where nothing had the focus", check_edit_menu_on_fresh_page, 60),
        ("a menu opened by click runs its entry", check_menu_by_click, 60),
        ("Ctrl+, toggles the settings dialog", check_shortcut, 20),
        ("Paste from the Edit menu into the field that had the focus", check_paste, 20),
        # Closes the window: the last step of its run.
        ("the window manager's close asks with a project open", check_window_manager_close, 60),
    ],
    "update": [
        ("an update found at start shows the notice", check_update_notice, 60),
        ("Download installs the update and the new version starts", check_update_installed, 90),
    ],
}
