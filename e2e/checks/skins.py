"""The skin-pack page as a creator uses it: skins imported through the file input, reordered by
dragging, renamed with Enter, switched between the two models, deleted, and shown by the 3D
viewer."""

import os
import struct
import time
import zlib

from checks.common import START_BUTTON, app_data, read_json, web_log_tail
from driver import APP, expect, poll

SKIN_PAGE = "/project/skin-pack/"
ROWS = ".skin-row"
KEY_ENTER = "\ue007"
KEY_END = "\ue010"
KEY_BACKSPACE = "\ue003"
KEY_SPACE = "\ue00d"
KEY_DOWN = "\ue015"


def png(size, pixel):
    """An RGBA PNG whose pixel (x, y) is pixel(x, y)."""
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def colour_skin(red, green, blue, slim=False):
    # Bright stripes so the character stands out from every background of the viewer.
    def pixel(x, y):
        if slim and 20 <= y < 32 and x == 55:
            return (0, 0, 0, 0)
        shade = 255 if (x // 4 + y // 4) % 2 else 160
        return (red * shade // 255, green * shade // 255, blue * shade // 255, 255)
    return pixel


SKINS = [
    ("custom_Red_Knight.png", 64, colour_skin(255, 40, 40)),
    ("Blue.png", 64, colour_skin(40, 80, 255)),
    ("customSlim_Green_Archer.png", 64, colour_skin(40, 230, 60, slim=True)),
    ("Tiny.png", 32, colour_skin(250, 250, 0)),
    ("Gold.png", 64, colour_skin(250, 200, 0)),
]


def skin_folder(ctx):
    return app_data(ctx, "Projects", ctx["skin_project"], "out", "Content", "skin_pack")


def stored_project(ctx):
    return read_json(app_data(ctx, "Projects", ctx["skin_project"], "project.json")) or {}


def stored_names(ctx):
    return [skin.get("name") for skin in (stored_project(ctx).get("skinPack") or {}).get("skinList", [])]


def skins_json_names(ctx):
    listed = read_json(os.path.join(skin_folder(ctx), "skins.json")) or {}
    return [skin.get("localization_name") for skin in listed.get("skins", [])]


def row_names(d):
    return d.run("return [...document.querySelectorAll(arguments[0])].map(r => r.textContent)", ROWS)


def actions(d, *sources):
    try:
        d.cmd("POST", "/actions", {"actions": list(sources)})
    finally:
        # Releases whatever is still held, so a failed sequence leaves no button or key down.
        d.deadline = max(d.deadline, time.monotonic() + 10)
        d.cmd("DELETE", "/actions")


def keys(d, *sequence):
    steps = []
    for key, down in sequence:
        steps.append({"type": "keyDown" if down else "keyUp", "value": key})
    actions(d, {"type": "key", "id": "keyboard", "actions": steps})


def press(d, key):
    keys(d, (key, True), (key, False))


def check_open_skin_page(d, ctx):
    projects = app_data(ctx, "Projects")
    before = set(os.listdir(projects)) if os.path.isdir(projects) else set()
    if d.run("return location.pathname") != "/":
        d.go(APP)
    # A project started before the session is loaded is written only by a later save; wait for the
    # session so that every save of this run reaches the disk when it is made.
    poll(d, "the session file", lambda: any(os.path.exists(os.path.join(app_data(ctx, "Sessions"), name, "session.json"))
                                          for name in (os.listdir(app_data(ctx, "Sessions")) if os.path.isdir(app_data(ctx, "Sessions")) else [])))
    # The page reads that file after its settings; give it the moment that takes.
    time.sleep(3)
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector(arguments[0])",
               "the start page", START_BUTTON)
    time.sleep(1)
    d.click('.pack-tile[data-kind="skin"] .pack-tile__square')
    d.wait_for("return !document.querySelector(arguments[0]).disabled", "the start button to open", START_BUTTON)
    d.click(START_BUTTON)
    d.wait_for("return location.pathname === '/project/art/'", "the art page")
    d.click(".project-frame__nav--forward")
    d.wait_for("return location.pathname === arguments[0] && !!document.querySelector('.skin-page')", "the skin page", SKIN_PAGE)

    def new_project():
        made = [name for name in (os.listdir(projects) if os.path.isdir(projects) else []) if name not in before]
        return made[0] if len(made) == 1 else None
    ctx["skin_project"] = poll(d, "the new project's folder", new_project)


def check_import_skins(d, ctx):
    folder = os.path.join(ctx["tmp"], "skin-pictures")
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, size, pixel in SKINS:
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(png(size, pixel))
        paths.append(path)
    # Toasts last a few seconds; every one shown from here on is noted.
    d.run("window.__seenToasts = []; new MutationObserver(() => document.querySelectorAll('[data-sonner-toast]')"
          ".forEach(t => window.__seenToasts.push(t.textContent))).observe(document.body,"
          " {subtree: true, childList: true, characterData: true})")
    # WebDriver fills a hidden file input by path, as a pick in the file dialog would.
    field = d.find('input[type="file"][data-testid="skin-file-input"]')
    d.cmd("POST", f"/element/{field}/value", {"text": "\n".join(paths)})
    poll(d, "four skins in the list", lambda: row_names(d) == ["Red Knight", "Blue", "Green Archer", "Gold"],
         lambda: f"; rows {row_names(d)!r}")
    toasts = d.run("return window.__seenToasts")
    expect(any("Image must be 64x64" in toast for toast in toasts), f"no size toast for the small skin: {toasts!r}")
    poll(d, "the project file to list the skins", lambda: stored_names(ctx) == ["Red Knight", "Blue", "Green Archer", "Gold"],
         lambda: f"; stored {stored_names(ctx)!r}; web log {web_log_tail(ctx)!r}")
    on_disk = sorted(os.listdir(skin_folder(ctx)))
    expect(on_disk == sorted(["Red Knight.png", "Blue.png", "Green Archer.png", "Gold.png"]), f"skin files {on_disk!r}")
    with open(os.path.join(skin_folder(ctx), "Blue.png"), "rb") as written, open(paths[1], "rb") as picked:
        expect(written.read() == picked.read(), "the skin file is not the picked file byte for byte")
    models = [skin.get("model") for skin in stored_project(ctx)["skinPack"]["skinList"]]
    expect(models == ["default", "default", "slim", "default"], f"models read from the skins: {models!r}")


def check_reorder_by_dragging(d, ctx):
    # The row is dragged with the keyboard sensor: Space picks it up, the arrows carry it and Space
    # drops it. Pointer drags made by WebKitWebDriver's actions crash the driver on this page
    # (a segmentation fault of the driver's process), so they are not used here.
    d.click(f"{ROWS}:nth-child(1)")
    poll(d, "the first row focused", lambda: d.run("return document.activeElement?.classList.contains('skin-row')"))
    press(d, KEY_SPACE)
    poll(d, "the drag to start", lambda: d.run("return !!document.querySelector('.skin-row--dragging')"))
    # Enter during the drag neither drops the row nor opens renaming.
    press(d, KEY_ENTER)
    expect(not d.run("return !!document.querySelector('.skin-row__rename')"), "Enter opened renaming during a drag")
    for _ in range(2):
        press(d, KEY_DOWN)
        time.sleep(0.3)
    press(d, KEY_SPACE)
    poll(d, "the drag to end", lambda: not d.run("return !!document.querySelector('.skin-row--dragging')"))
    order = ["Blue", "Green Archer", "Red Knight", "Gold"]
    poll(d, "the rows in the new order", lambda: row_names(d) == order, lambda: f"; rows {row_names(d)!r}")
    poll(d, "skins.json in the new order", lambda: skins_json_names(ctx) == ["Blue", "Green_Archer", "Red_Knight", "Gold"],
         lambda: f"; skins.json {skins_json_names(ctx)!r}")
    poll(d, "the project file in the new order", lambda: stored_names(ctx) == order, lambda: f"; stored {stored_names(ctx)!r}")
    keys_stored = [entry["key"] for entry in stored_project(ctx)["skinPack"]["texts"][0]["translations"]]
    expect(keys_stored == ["Blue", "Green_Archer", "Red_Knight", "Gold"], f"translations did not follow: {keys_stored!r}")


def check_rename_with_enter(d, ctx):
    d.click(f"{ROWS}:nth-child(2)")
    poll(d, "the second row shown", lambda: d.run("return document.querySelector('.skin-row--selected')?.textContent") == "Green Archer")
    d.run("document.activeElement?.blur()")
    press(d, KEY_ENTER)
    d.wait_for("return document.activeElement?.classList.contains('skin-row__rename')", "the rename field to take focus")
    # Typed into the focused field in one command: the old name erased, the new one, then Enter.
    field = d.find(".skin-row__rename")
    d.cmd("POST", f"/element/{field}/value", {"text": KEY_END + KEY_BACKSPACE * len("Green Archer") + "Forest Scout" + KEY_ENTER})
    d.wait_for("return !document.querySelector('.skin-row__rename')", "renaming to end")
    expect(row_names(d)[1] == "Forest Scout", f"rows after renaming: {row_names(d)!r}")
    poll(d, "the new name saved", lambda: stored_names(ctx)[1:2] == ["Forest Scout"], lambda: f"; stored {stored_names(ctx)!r}")
    # Up and Down still step through the list once renaming is over.
    press(d, KEY_DOWN)
    poll(d, "Down to show the next skin", lambda: d.run("return document.querySelector('.skin-row--selected')?.textContent") == "Red Knight")


def check_switch_model(d, ctx):
    model = lambda: stored_project(ctx)["skinPack"]["skinList"][2].get("model")  # noqa: E731
    expect(model() == "default", f"the third skin starts as {model()!r}")
    d.click('[role="radiogroup"][aria-label="Character Model"] [role="radio"]:nth-child(2)')
    poll(d, "the model saved as slim", lambda: model() == "slim")
    d.click('[role="radiogroup"][aria-label="Character Model"] [role="radio"]:nth-child(1)')
    poll(d, "the model saved as default", lambda: model() == "default")


def canvas_coverage(d):
    """The share of the viewer's pixels that differ from its background: the drawn character."""
    return d.run("""
        const canvas = document.getElementById('skin_container');
        if (!canvas) return -1;
        const copy = document.createElement('canvas');
        copy.width = canvas.width; copy.height = canvas.height;
        const context = copy.getContext('2d');
        context.drawImage(canvas, 0, 0);
        const data = context.getImageData(0, 0, copy.width, copy.height).data;
        const [r0, g0, b0] = [data[0], data[1], data[2]];
        let differing = 0;
        for (let i = 0; i < data.length; i += 4) {
            if (Math.abs(data[i] - r0) + Math.abs(data[i + 1] - g0) + Math.abs(data[i + 2] - b0) > 40) differing++;
        }
        return differing / (data.length / 4);
    """)


def drawn_colours(d, count=3):
    """The commonest colours of the viewer's pixels that are not its background (its top-left pixel)."""
    return d.run("""
        const canvas = document.getElementById('skin_container');
        const copy = document.createElement('canvas');
        copy.width = canvas.width; copy.height = canvas.height;
        const context = copy.getContext('2d');
        context.drawImage(canvas, 0, 0);
        const data = context.getImageData(0, 0, copy.width, copy.height).data;
        const counts = new Map();
        for (let i = 0; i < data.length; i += 4) {
            if (Math.abs(data[i] - data[0]) + Math.abs(data[i + 1] - data[1]) + Math.abs(data[i + 2] - data[2]) <= 40) continue;
            const key = data[i] + ',' + data[i + 1] + ',' + data[i + 2];
            counts.set(key, (counts.get(key) || 0) + 1);
        }
        return [...counts].sort((a, b) => b[1] - a[1]).slice(0, arguments[0]).map(([key]) => key.split(',').map(Number));
    """, count)


def shaded_from(colour, painted):
    """Whether `colour` is one of the `painted` colours, darkened as a face turned from the light may be."""
    for paint in painted:
        scale = sum(c * p for c, p in zip(colour, paint)) / sum(p * p for p in paint)
        if 0.5 <= scale <= 1.05 and all(abs(c - scale * p) <= 12 for c, p in zip(colour, paint)):
            return True
    return False


def check_viewer_draws(d, ctx):
    d.click(f"{ROWS}:nth-child(1)")
    coverage = poll(d, "the viewer to draw the skin", lambda: (canvas_coverage(d) or 0) > 0.02,
                    lambda: f"; coverage {canvas_coverage(d)!r}; web log {web_log_tail(ctx)!r}")
    expect(coverage, "the canvas is blank")
    # The character wears the skin's own colours: the first row is the blue skin, whose two shades
    # each face shows as painted or darker, never paler or shifted towards white.
    expect(row_names(d)[0] == "Blue", f"the first row is {row_names(d)[0]!r}")
    painted = [colour_skin(40, 80, 255)(x, 0)[:3] for x in (0, 4)]
    poll(d, "the skin's own colours in the viewer", lambda: all(shaded_from(colour, painted) for colour in drawn_colours(d)),
         lambda: f"; the commonest colours {drawn_colours(d)!r}, the skin's {painted!r}")
    d.screenshot("skin-page-viewer")


def check_delete_skin(d, ctx):
    d.click(f"{ROWS}:nth-child(2)")
    poll(d, "the second row shown", lambda: d.run("return document.querySelector('.skin-row--selected')?.textContent") == "Forest Scout")
    d.click(".skin-form__delete")
    poll(d, "the row to go", lambda: row_names(d) == ["Blue", "Red Knight", "Gold"], lambda: f"; rows {row_names(d)!r}")
    poll(d, "skins.json without it", lambda: skins_json_names(ctx) == ["Blue", "Red_Knight", "Gold"],
         lambda: f"; skins.json {skins_json_names(ctx)!r}")
    poll(d, "its file removed", lambda: not os.path.exists(os.path.join(skin_folder(ctx), "Green Archer.png")))
    shown = d.run("return document.querySelector('.skin-row--selected')?.textContent")
    expect(shown == "Red Knight", f"after the delete the page shows {shown!r}")
    poll(d, "the project file without it", lambda: stored_names(ctx) == ["Blue", "Red Knight", "Gold"],
         lambda: f"; stored {stored_names(ctx)!r}")


UNCOVERED = """
const element = document.querySelector(arguments[0]);
if (!element) return 'missing';
const box = element.getBoundingClientRect();
if (box.width === 0 || box.height === 0) return 'not drawn';
const x = box.left + box.width / 2, y = box.top + box.height / 2;
if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return 'outside the window';
const top = document.elementFromPoint(x, y);
return top && (top === element || element.contains(top)) ? 'shown' : 'covered by ' + (top ? top.className || top.tagName : 'nothing');
"""


def check_frame_around_skin_page(d, ctx):
    for css in (".step-title", ".project-frame__nav--back", ".project-frame__nav--forward"):
        state = d.run(UNCOVERED, css)
        expect(state == "shown", f"{css} on the skin page: {state}")
    title = d.run("return document.querySelector('.step-title').textContent")
    expect(title == "Skin Pack", f"the skin page's title reads {title!r}")
    d.screenshot("skin-page-frame")
    d.click(".project-frame__nav--back")
    d.wait_for("return location.pathname === '/project/art/'", "the back arrow to lead to the art page")
    d.wait_for("return document.querySelector('.project-frame').scrollTop === 0", "the art page at its top")
    d.click(".project-frame__nav--forward")
    d.wait_for("return location.pathname === arguments[0] && !!document.querySelector('.skin-page')", "the skin page again", SKIN_PAGE)


STEPS = {
    "skin page": [
        ("a skin project opened on its skin page", check_open_skin_page, 60),
        ("five skins imported, the wrong size refused", check_import_skins, 60),
        ("two skins reordered by dragging", check_reorder_by_dragging, 90),
        ("a skin renamed with Enter", check_rename_with_enter, 90),
        ("the model switched between Steve and Alex", check_switch_model, 30),
        ("the viewer draws the skin", check_viewer_draws, 45),
        ("a skin deleted", check_delete_skin, 45),
        ("the skin page keeps its title and both arrows in view", check_frame_around_skin_page, 30),
    ],
}
