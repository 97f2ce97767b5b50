"""The shell in the real window: the window, the command channel and its errors, the
services for pages, the asset protocol, other origins, local storage and the native dialogs."""

import os
import subprocess
import time

from driver import APP, answer_next_dialog, expect, invoke


def check_title(d, ctx):
    title = d.cmd("GET", "/title")
    expect(title == "Vellumark", f"window title is {title!r}")


def check_main_window(d, ctx):
    d.wait_for("return !!window.__SHELL__", "the command channel")
    answer = invoke(d, "plugin:e2e|window", {})
    expected = {"label": "main", "decorated": False, "visible": True, "width": 1280, "height": 800}
    expect(answer == {"ok": True, "value": expected}, f"the main window: {answer!r}")


def check_start_page(d, ctx):
    url = d.wait_for("return document.readyState === 'complete' && location.href", "the start page")
    expect(url == APP, f"start page is {url!r}")
    expect(d.run("return typeof window.__SHELL__.invoke") == "function", "the page has no command channel")


def check_client_navigation(d, ctx):
    # The pages may move on by themselves (a guard sending the user home), so every route the
    # client router enters is recorded rather than polled.
    d.run("""window.__e2eMarker = 42; window.__e2eRoutes = [];
for (const name of ["pushState", "replaceState"]) {
  const original = history[name].bind(history);
  history[name] = (state, title, url) => {
    original(state, title, url);
    window.__e2eRoutes.push(location.pathname);
  };
}""")
    links = d.run("return [...document.querySelectorAll('a[href^=\"/project/\"]')].map(a => a.getAttribute('href'))")
    if links:
        target = links[0]
        link = d.find(f'a[href="{target}"]')
        d.cmd("POST", f"/element/{link}/click", {})
    else:
        target = "/project/art/"
        expect(d.run("return !!(window.next && window.next.router)"), "no link and no client router to follow")
        d.run("window.next.router.push(arguments[0]);", target)
    d.wait_for("return window.__e2eRoutes.includes(arguments[0])", f"the route {target}", target)
    expect(d.run("return window.__e2eMarker") == 42, "the route change reloaded the page")


def check_not_found(d, ctx):
    d.go(APP + "no/such/route/")
    d.wait_for("return document.readyState === 'complete' && /404|could not be found/i.test(document.body.innerText)",
               "the not-found page")
    status = d.run_async("const done = arguments[arguments.length - 1];"
                         "fetch('/no/such/route/').then(r => done(r.status), e => done(String(e)));")
    expect(status == 404, f"an unknown route answers {status!r}")
    d.go(APP)
    d.wait_for("return document.readyState === 'complete' && !!window.__SHELL__", "the start page again")


def check_channel_errors(d, ctx):
    answer = invoke(d, "no_such_command", {})
    expect(answer == {"ok": False, "error": "Command no_such_command not found"}, f"unknown command: {answer!r}")
    answer = invoke(d, "Package_pack", {})
    expect(answer == {"ok": False, "error": "Command Package_pack not found"}, f"case differs: {answer!r}")
    answer = invoke(d, "plugin:store|get", {})
    expect(answer == {"ok": False, "error": "plugin store not found"}, f"store call: {answer!r}")


def check_package_pack(d, ctx):
    tree = os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", "Projects", "e2e-pack", "out")
    for rel, text in [("Content/world_template/manifest.json", '{"format_version": 2}'),
                      ("Content/world_template/texts/en_US.lang", "pack.name=Test\n"),
                      ("Marketing Art/key art.jpg", "not really a jpeg"),
                      ("Store Art/thumb.png", "x" * 5000)]:
        path = os.path.join(tree, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text)
    # A page packs only inside the permitted folders: an archive on the desktop is refused.
    desktop = os.path.join(ctx["env"]["HOME"], "Desktop", "package.zip")
    answer = invoke(d, "package_pack", {"path": tree + "/", "finalFilePath": desktop})
    expect(not answer.get("ok") and "outside the permitted folders" in answer.get("error", ""),
           f"package_pack to the desktop answered {answer!r}")
    expect(not os.path.exists(desktop), "package_pack wrote outside the permitted folders")
    target = os.path.join(ctx["env"]["HOME"], "Downloads", "package.zip")
    answer = invoke(d, "package_pack", {"path": tree + "/", "finalFilePath": target})
    expect(answer == {"ok": True, "value": True}, f"package_pack answered {answer!r}")
    test = subprocess.run(["unzip", "-t", target], capture_output=True, text=True, timeout=30)
    expect(test.returncode == 0, f"unzip -t refused the archive: {test.stdout}{test.stderr}")


def check_bytes_round_trip(d, ctx):
    result = d.run_async("""
const done = arguments[arguments.length - 1];
(async () => {
  const n = 20 * 1024 * 1024, data = new Uint8Array(n);
  let x = 2463534242;
  for (let i = 0; i < n; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; data[i] = x & 255; }
  const started = performance.now();
  const back = new Uint8Array(await window.__SHELL__.invoke("plugin:e2e|echo", {}, data));
  const ms = performance.now() - started;
  if (back.length !== n) return done({ok: false, why: "length " + back.length});
  for (let i = 0; i < n; i++) if (back[i] !== data[i]) return done({ok: false, why: "byte " + i});
  done({ok: true, ms});
})().catch(e => done({ok: false, why: String(e)}));
""")
    expect(result.get("ok"), f"20 MB round trip failed: {result!r}")
    print(f"      20 MB round trip in {result['ms']:.0f} ms")


def check_events(d, ctx):
    got = d.run_async("""
const done = arguments[arguments.length - 1];
(async () => {
  const shell = window.__SHELL__, seen = [];
  const id = await shell.listen("e2e-ping", (e) => seen.push([e.event, e.payload]));
  await shell.invoke("plugin:e2e|emit", {event: "e2e-ping", payload: {n: 1, text: "caf\u00e9 \u2028"}});
  await shell.invoke("plugin:e2e|emit", {event: "other", payload: 2});
  for (let i = 0; i < 50 && seen.length < 1; i++) await new Promise(r => setTimeout(r, 100));
  await shell.unlisten("e2e-ping", id);
  await shell.invoke("plugin:e2e|emit", {event: "e2e-ping", payload: {n: 2}});
  await new Promise(r => setTimeout(r, 500));
  done(seen);
})().catch(e => done(String(e)));
""")
    expect(got == [["e2e-ping", {"n": 1, "text": "caf\u00e9 \u2028"}]], f"events seen by the page: {got!r}")


def check_asset_protocol(d, ctx):
    projects = os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", "Projects", "p1")
    os.makedirs(projects, exist_ok=True)
    inside = os.path.join(projects, "skin.png")
    with open(inside, "wb") as out:
        out.write(bytes(range(256)) * 4)
    outside = os.path.join(ctx["env"]["HOME"], "secret.txt")
    with open(outside, "w") as out:
        out.write("secret")
    escape = os.path.join(projects, "..", "..", "..", "..", "secret.txt")
    script = """
const [paths] = arguments; const done = arguments[arguments.length - 1];
Promise.all(paths.map(p => fetch(window.__SHELL__.convertFileSrc(p))
    .then(async r => [r.status, (await r.arrayBuffer()).byteLength, r.headers.get('Content-Type')],
          e => ['failed', String(e)])))
  .then(done);
"""
    got = d.run_async(script, [inside, outside, escape])
    expect(got[0] == [200, 1024, "image/png"], f"a project file: {got[0]!r}")
    expect(got[1][0] == 403, f"a file outside the projects: {got[1]!r}")
    expect(got[2][0] == 403, f"a path leading out with '..': {got[2]!r}")


def check_foreign_origin(d, ctx):
    # The main window keeps to our own origin: a page that sends it elsewhere stays where it is,
    # and the address goes to the desktop's browser instead.
    d.run("window.__e2eStayed = 7; location.href = arguments[0];", ctx["foreign"])
    time.sleep(1.0)
    where = d.run("return [location.href, window.__e2eStayed, typeof window.__SHELL__.invoke]")
    expect(where[0].startswith(APP) and where[1] == 7 and where[2] == "function",
           f"the window left our origin or reloaded: {where!r}")


FS_ROUND_TRIP = """
const [path] = arguments; const done = arguments[arguments.length - 1];
(async () => {
  const shell = window.__SHELL__;
  const data = new Uint8Array(70000).map((_, i) => (i * 7) & 255);
  await shell.invoke("plugin:fs|write_file", {path}, data);
  const back = new Uint8Array(await shell.invoke("plugin:fs|read_file", {path}));
  const same = back.length === data.length && back.every((b, i) => b === data[i]);
  const stat = await shell.invoke("plugin:fs|stat", {path});
  done({ok: true, same, size: stat.size});
})().catch(e => done({ok: false, error: String(e)}));
"""

INVOKE_BYTES = """
const [name, args] = arguments; const done = arguments[arguments.length - 1];
window.__SHELL__.invoke(name, args, new TextEncoder().encode("written by a page"))
  .then(v => done({ok: true, value: v}), e => done({ok: false, error: e}));
"""


def check_fs_in_app_data(d, ctx):
    folder = os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", "e2e")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "page-file.bin")
    got = d.run_async(FS_ROUND_TRIP, path)
    expect(got == {"ok": True, "same": True, "size": 70000}, f"write, read and stat in $APPDATA: {got!r}")
    with open(path, "rb") as written:
        on_disk = written.read()
    expect(on_disk == bytes((i * 7) & 255 for i in range(70000)), "the file on disk differs from what the page wrote")
    answer = invoke(d, "plugin:fs|remove", {"path": path})
    expect(answer == {"ok": True, "value": None}, f"remove answered {answer!r}")
    expect(not os.path.exists(path), "the file is still there after remove")


FS_RANGES = """
const [path, ranges] = arguments; const done = arguments[arguments.length - 1];
(async () => {
  const shell = window.__SHELL__;
  const answers = [];
  for (const [offset, length] of ranges) {
    answers.push(Array.from(new Uint8Array(await shell.invoke("plugin:fs|read_file", {path, offset, length}))));
  }
  done({ok: true, answers});
})().catch(e => done({ok: false, error: String(e)}));
"""


def check_fs_ranged_reads(d, ctx):
    folder = os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", "e2e")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "ranged.bin")
    data = bytes((i * 13) & 255 for i in range(300000))
    with open(path, "wb") as out:
        out.write(data)
    ranges = [[0, 4], [123456, 64], [299990, 100], [400000, 8]]
    got = d.run_async(FS_RANGES, path, ranges)
    wanted = [list(data[offset:offset + length]) for offset, length in ranges]
    expect(got == {"ok": True, "answers": wanted}, f"ranged reads in $APPDATA: {str(got)[:300]}")
    outside = os.path.join(ctx["env"]["HOME"], "Desktop", "ranged.bin")
    os.makedirs(os.path.dirname(outside), exist_ok=True)
    with open(outside, "wb") as out:
        out.write(data)
    answer = invoke(d, "plugin:fs|read_file", {"path": outside, "offset": 0, "length": 4})
    expect(answer["ok"] is False and "outside the permitted folders" in str(answer.get("error")),
           f"a ranged read on the desktop: {answer!r}")
    os.remove(path)


def check_fs_outside_scopes(d, ctx):
    desktop = os.path.join(ctx["env"]["HOME"], "Desktop")
    os.makedirs(desktop, exist_ok=True)
    path = os.path.join(desktop, "note.txt")
    for name in ("plugin:fs|write_file", "plugin:fs|write_text_file", "plugin:fs|write_file_atomically"):
        answer = d.run_async(INVOKE_BYTES, name, {"path": path})
        expect(answer["ok"] is False and "outside the permitted folders" in str(answer.get("error")),
               f"{name} on the desktop: {answer!r}")
    answer = invoke(d, "plugin:fs|read_dir", {"path": ctx["env"]["HOME"]})
    expect(answer["ok"] is False, f"listing the home folder: {answer!r}")
    expect(not os.path.exists(path), "a refused write left a file on the desktop")


def check_os_and_app(d, ctx):
    facts = d.run("return window.__SHELL_OS__")
    expect(isinstance(facts, dict) and facts.get("os_type") == "linux" and facts.get("eol") == "\n",
           f"window.__SHELL_OS__ is {facts!r}")
    expect(d.run("'use strict'; try { window.__SHELL_OS__.os_type = 'x'; } catch (e) {} "
                 "return window.__SHELL_OS__.os_type") == "linux", "the os facts can be changed by the page")
    for name, wanted in (("plugin:app|version", "1.0.8"), ("plugin:app|name", "Vellumark"),
                         ("plugin:os|arch", facts.get("arch"))):
        answer = invoke(d, name, {})
        expect(answer == {"ok": True, "value": wanted}, f"{name} answered {answer!r}")
    answer = invoke(d, "plugin:os|locale", {})
    expect(answer["ok"] is True and (answer["value"] is None or isinstance(answer["value"], str)),
           f"plugin:os|locale answered {answer!r}")
    folder = invoke(d, "plugin:path|resolve_directory", {"directory": "AppData"})
    expect(folder == {"ok": True, "value": os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark")},
           f"the application data folder: {folder!r}")
    answer = invoke(d, "plugin:os|hostname", {})
    expect(answer["ok"] is False and "not allowed" in answer["error"], f"a command not granted: {answer!r}")


def check_window_service(d, ctx):
    got = d.run_async("""
const done = arguments[arguments.length - 1];
(async () => {
  const shell = window.__SHELL__, sizes = [];
  const id = await shell.listen("window-resized", (e) => sizes.push(e.payload));
  const before = await shell.invoke("plugin:window|inner_size", {});
  const maximized = await shell.invoke("plugin:window|is_maximized", {});
  const decorated = await shell.invoke("plugin:window|is_decorated", {});
  await shell.invoke("plugin:window|set_size", {value: {width: before.width + 60, height: before.height + 40}});
  for (let i = 0; i < 50 && !sizes.some(s => s.width === before.width + 60); i++) await new Promise(r => setTimeout(r, 100));
  const after = await shell.invoke("plugin:window|inner_size", {});
  await shell.invoke("plugin:window|set_size", {value: {width: before.width, height: before.height}});
  shell.unlisten("window-resized", id);
  const unsupported = await shell.invoke("plugin:window|available_monitors", {}).then(() => "answered", e => String(e));
  done({before, maximized, decorated, sizes, after, unsupported});
})().catch(e => done({error: String(e)}));
""")
    expect("error" not in got, f"window calls failed: {got!r}")
    expect(got["maximized"] is False and got["decorated"] is False, f"window state: {got!r}")
    wanted = {"width": got["before"]["width"] + 60, "height": got["before"]["height"] + 40}
    expect(wanted in got["sizes"], f"no window-resized event with {wanted}: {got['sizes']!r}")
    expect(got["after"] == wanted, f"inner size after set_size: {got['after']!r}")
    expect("not supported" in got["unsupported"], f"an unsupported window command: {got['unsupported']!r}")


def check_dialog_boxes(d, ctx):
    got = d.run("const t = performance.now(); const r = window.alert('from the e2e run');"
                "const c = window.confirm('still there?');"
                "return [r === undefined, performance.now() - t, typeof (c && c.then)]")
    expect(got[0] is True and got[1] < 2000, f"alert blocked or answered something: {got!r}")
    expect(got[2] == "function", f"confirm does not yield a promise: {got!r}")
    # A refused or failed dialog call settles at once; one that reached its dialog waits for the user.
    state = d.run_async("""
const done = arguments[arguments.length - 1];
Promise.race([window.__SHELL__.invoke("plugin:dialog|confirm", {message: "e2e"}).then(v => "answered " + v, e => "failed " + e),
              new Promise(r => setTimeout(() => r("waiting for the user"), 700))]).then(done);
""")
    expect(state == "waiting for the user", f"the confirm dialog call: {state!r}")


def check_dialog_answers(d, ctx):
    # Answers given through the test hook stand in for the user; the picks must open exactly the
    # picked paths to the page, as a real pick does.
    desktop = os.path.join(ctx["env"]["HOME"], "Desktop", "picks")
    os.makedirs(desktop, exist_ok=True)
    saved, sibling = os.path.join(desktop, "package.zip"), os.path.join(desktop, "other.zip")
    answer_next_dialog(d, saved, "save")
    answer = invoke(d, "plugin:dialog|save", {"defaultPath": saved, "filters": [{"name": "Zip", "extensions": ["zip"]}]})
    expect(answer == {"ok": True, "value": saved}, f"the save dialog answered {answer!r}")
    wrote = d.run_async(INVOKE_BYTES, "plugin:fs|write_file", {"path": saved})
    expect(wrote == {"ok": True, "value": None}, f"writing the saved path: {wrote!r}")
    with open(saved, "rb") as written:
        expect(written.read() == b"written by a page", "the saved file does not hold what the page wrote")
    refused = d.run_async(INVOKE_BYTES, "plugin:fs|write_file", {"path": sibling})
    expect(refused["ok"] is False and "outside the permitted folders" in str(refused.get("error")),
           f"a file beside the saved one: {refused!r}")

    picked = [os.path.join(desktop, name) for name in ("a.png", "b.png")]
    for path in picked + [os.path.join(desktop, "c.png")]:
        with open(path, "wb") as out:
            out.write(b"png")
    answer_next_dialog(d, picked, "open")
    answer = invoke(d, "plugin:dialog|open", {"options": {"multiple": True}})
    expect(answer == {"ok": True, "value": picked}, f"the open dialog answered {answer!r}")
    reads = [invoke(d, "plugin:fs|exists", {"path": path}) for path in picked + [os.path.join(desktop, "c.png")]]
    expect(reads[:2] == [{"ok": True, "value": True}] * 2 and reads[2]["ok"] is False,
           f"after opening a.png and b.png the page may look at: {reads!r}")

    answers = []
    for choice in (True, False):
        answer_next_dialog(d, choice, "confirm")
        answers.append(d.run_async("const done = arguments[arguments.length - 1];"
                                   "window.confirm('go on?').then(done, e => done('failed ' + e));"))
    expect(answers == [True, False], f"the page's confirm box answered {answers!r}")

    answer_next_dialog(d, True, "confirm")
    mismatch = invoke(d, "plugin:dialog|open", {})
    expect(mismatch["ok"] is False and "confirm" in str(mismatch.get("error")),
           f"an open dialog took an answer meant for a confirm: {mismatch!r}")
    answer_next_dialog(d, None)
    answer = invoke(d, "plugin:dialog|message", {"message": "done"})
    expect(answer == {"ok": True, "value": None}, f"the message dialog answered {answer!r}")


def check_local_storage_written(d, ctx):
    d.go(APP)
    d.wait_for("return document.readyState === 'complete' && !!window.__SHELL__", "the start page")
    d.run("localStorage.setItem('e2e-kept', 'across runs');")
    time.sleep(1.0)  # WebKit commits local storage every 500 ms


def check_local_storage_kept(d, ctx):
    d.wait_for("return document.readyState === 'complete'", "the start page")
    value = d.run("return localStorage.getItem('e2e-kept')")
    expect(value == "across runs", f"local storage after a restart: {value!r}")


STEPS = {
    "first start": [
        ("window title", check_title, 20),
        ("start page", check_start_page, 20),
        ("main window without native frame", check_main_window, 20),
        ("client-side navigation", check_client_navigation, 20),
        ("not-found page", check_not_found, 20),
        ("channel errors", check_channel_errors, 20),
        ("package_pack writes a zip", check_package_pack, 60),
        ("20 MB through the channel", check_bytes_round_trip, 90),
        ("events from the native side", check_events, 20),
        ("asset protocol scope", check_asset_protocol, 20),
        ("file system in $APPDATA", check_fs_in_app_data, 20),
        ("file system outside the scopes", check_fs_outside_scopes, 20),
        ("ranged reads of a file", check_fs_ranged_reads, 20),
        ("os, app and path services", check_os_and_app, 20),
        ("window service and resize events", check_window_service, 20),
        ("the window keeps to our own origin", check_foreign_origin, 20),
        ("local storage written", check_local_storage_written, 20),
        ("dialog answers from the test hook, with their grants", check_dialog_answers, 20),
        ("alert does not block, confirm is a promise", check_dialog_boxes, 20),
    ],
    "restart": [
        ("local storage kept after a restart", check_local_storage_kept, 20),
    ],
}
