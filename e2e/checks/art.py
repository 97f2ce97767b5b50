"""The art page in the real window: artwork dropped and picked as a creator would, refused when of
the wrong size, screenshots reordered, marked and opened large; and the save-before-discarding
dialog opened from the start page and from the settings and answered both ways."""

import base64
import contextlib
import os
import struct
import subprocess
import time
import zlib

from checks.common import START_BUTTON, app_data, open_settings, wait_for_settings, web_log_tail
from driver import APP, ELEMENT, ROOT, StepFailed, expect, poll


def png(width, height, seed):
    """A PNG of the given size: a gradient whose colours depend on `seed`, so images differ."""
    reds = bytes((x * 255 // max(width - 1, 1) + seed * 40) % 256 for x in range(width))
    row = bytearray(width * 3)
    row[0::3] = reds
    row[2::3] = bytes([(seed * 70) % 256]) * width
    raw = bytearray()
    for y in range(height):
        row[1::3] = bytes([y * 255 // max(height - 1, 1)]) * width
        raw.append(0)
        raw += row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


def fixtures(ctx):
    """The run's images on disk, made once: name -> path."""
    if "art_files" in ctx:
        return ctx["art_files"]
    folder = os.path.join(ctx["tmp"], "art")
    os.makedirs(folder, exist_ok=True)
    files = {}
    for name, (width, height, seed) in {
        "key.png": (1920, 1080, 1), "icon.png": (256, 256, 2), "icon-wrong.png": (300, 300, 3),
        "panorama.png": (2400, 450, 4), "shot-wrong.png": (1280, 720, 5),
        **{f"shot{n}.png": (1920, 1080, 10 + n) for n in range(6)},
    }.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(png(width, height, seed))
        files[name] = path
    psd = os.path.join(folder, "Partner.PSD")
    subprocess.run(["node", os.path.join(ROOT, "e2e", "make_psd.mjs"), psd, "1920", "1080"], check=True, timeout=60)
    files["Partner.PSD"] = psd
    ctx["art_files"] = files
    return files


DROP = """
const [selector, files] = arguments;
const zone = document.querySelector(selector);
if (!zone) return "no zone " + selector;
const transfer = new DataTransfer();
for (const {name, type, data} of files) {
  const text = atob(data);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  transfer.items.add(new File([bytes], name, {type}));
}
for (const kind of ["dragenter", "dragover", "drop"]) {
  zone.dispatchEvent(new DragEvent(kind, {bubbles: true, cancelable: true, dataTransfer: transfer}));
}
return "dropped";
"""

TYPES = {".png": "image/png", ".jpg": "image/jpeg", ".psd": ""}


def drop(d, selector, paths):
    files = []
    for path in paths:
        with open(path, "rb") as source:
            files.append({"name": os.path.basename(path), "type": TYPES[os.path.splitext(path)[1].lower()],
                          "data": base64.b64encode(source.read()).decode()})
    answer = d.run(DROP, selector, files)
    expect(answer == "dropped", f"dropping on {selector}: {answer}")


def pick(d, field_id, path):
    """Fills a zone's hidden file field by path, as the file dialog would."""
    field = d.find(f"#{field_id}")
    d.cmd("POST", f"/element/{field}/value", {"text": path, "value": list(path)})


def toasts(d):
    return d.run("return [...document.querySelectorAll('[data-sonner-toast]')].map(t => t.textContent)")


def wait_toast(d, text):
    poll(d, f"the toast {text!r}", lambda: any(text in shown for shown in toasts(d)), lambda: f"; toasts: {toasts(d)!r}")


def wait_image(d, slot):
    d.wait_for("return !!document.querySelector(`[data-slot='${arguments[0]}'] img`)", f"the {slot} image", slot)


def tile_sources(d):
    return d.run("return [...document.querySelectorAll('[data-tile] .marketing-tile__image img')].map(i => i.getAttribute('src'))")


def centre(d, css):
    return d.run("""const e = document.querySelector(arguments[0]); e.scrollIntoView({block: "center"});
                    const r = e.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];""", css)


def pointer(d, steps):
    d.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                             "actions": steps}]})
    d.cmd("DELETE", "/actions")


def keys(d, *names):
    d.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions":
                                             [step for key in names for step in ({"type": "keyDown", "value": key},
                                                                                 {"type": "keyUp", "value": key})]}]})
    d.cmd("DELETE", "/actions")


def start_project(d, kind):
    if d.run("return location.pathname") != "/":
        d.go(APP)
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector(arguments[0])", "the start page", START_BUTTON)
    # The start page shows before the session is loaded; a project made then would wait for the next save.
    time.sleep(1.5)
    d.click(f'.pack-tile[data-kind="{kind}"] .pack-tile__square')
    d.wait_for("return !document.querySelector(arguments[0]).disabled", "the start button to open", START_BUTTON)
    d.click(START_BUTTON)
    d.wait_for("return location.pathname === '/project/art/' && !!document.querySelector('[data-page=art]')", "the art page")


def check_single_images(d, ctx):
    files = fixtures(ctx)
    start_project(d, "world")
    slots = d.run("return [...document.querySelectorAll('[data-slot], [data-section]')].map(e => e.dataset.slot || e.dataset.section)")
    expect(slots == ["keyArt", "partnerArt", "packIcon", "marketingArts", "panorama"], f"the world project's art page: {slots!r}")
    pick(d, "keyArt-file-input", files["key.png"])
    wait_image(d, "keyArt")
    drop(d, "[data-dropzone='partnerArt-file-input']", [files["Partner.PSD"]])
    wait_image(d, "partnerArt")
    drop(d, "[data-dropzone='packIcon-file-input']", [files["icon-wrong.png"]])
    wait_toast(d, "Image must be 256 x 256px")
    expect(not d.run("return !!document.querySelector(`[data-slot='packIcon'] img`)"), "a wrong-sized pack icon was taken")
    drop(d, "[data-dropzone='packIcon-file-input']", [files["icon.png"]])
    wait_image(d, "packIcon")
    pick(d, "panorama-file-input", files["panorama.png"])
    wait_image(d, "panorama")
    # Each image is shown from an image the page decoded: a JPEG made from the PNG or the PSD.
    sizes = d.run_async("""const done = arguments[arguments.length - 1];
        Promise.all(["keyArt", "partnerArt", "packIcon", "panorama"].map(slot => {
          const img = document.querySelector(`[data-slot='${slot}'] img`);
          return img.decode().then(() => [img.naturalWidth, img.naturalHeight]);
        })).then(done, e => done(String(e)));""")
    expect(sizes == [[1920, 1080], [1920, 1080], [256, 256], [2400, 450]], f"the images shown: {sizes!r}")


def check_screenshots(d, ctx):
    files = fixtures(ctx)
    drop(d, "[data-dropzone='marketingArts-file-input']", [files["shot-wrong.png"]])
    wait_toast(d, "Image must be 1920 x 1080px")
    drop(d, "[data-dropzone='marketingArts-file-input']", [files[f"shot{n}.png"] for n in range(6)])
    poll(d, "six screenshot tiles", lambda: len(tile_sources(d)) == 6, lambda: f"; toasts: {toasts(d)!r}; log: {web_log_tail(ctx)!r}")
    favourites = d.run("return [...document.querySelectorAll('[data-tile]')].map(t => t.dataset.favorite)")
    expect(favourites == ["true"] * 6, f"the first screenshots are favourites: {favourites!r}")


def check_reorder(d, ctx):
    before = tile_sources(d)
    start = centre(d, "[data-tile='0'] .marketing-tile__image")
    end = d.run("""const r = document.querySelector("[data-tile='2'] .marketing-tile__image").getBoundingClientRect();
                   return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];""")
    pointer(d, [
        {"type": "pointerMove", "duration": 0, "origin": "viewport", "x": start[0], "y": start[1]},
        {"type": "pointerDown", "button": 0},
        # Held still past the 150 ms the drag waits for, then moved over the third tile.
        {"type": "pause", "duration": 400},
        {"type": "pointerMove", "duration": 150, "origin": "viewport", "x": start[0] + 8, "y": start[1]},
        {"type": "pointerMove", "duration": 400, "origin": "viewport", "x": end[0], "y": end[1]},
        {"type": "pause", "duration": 300},
        {"type": "pointerUp", "button": 0},
    ])
    wanted = before[1:3] + before[:1] + before[3:]
    poll(d, "the dragged screenshot in third place", lambda: tile_sources(d) == wanted, lambda: f"; order {tile_sources(d)!r}")
    expect(not d.run("return !!document.querySelector('[role=dialog]')"), "a drag opened the preview")


def check_favourite(d, ctx):
    d.click("[data-tile='1'] .marketing-tile__buttons button:first-child")
    d.wait_for("return document.querySelector(\"[data-tile='1']\").dataset.favorite === 'false'", "the screenshot unmarked")
    label = d.run("return document.querySelector(\"[data-tile='1'] .marketing-tile__buttons button\").textContent")
    expect(label == "Favorite", f"the button of an unmarked screenshot: {label!r}")
    d.click("[data-tile='1'] .marketing-tile__buttons button:first-child")
    d.wait_for("return document.querySelector(\"[data-tile='1']\").dataset.favorite === 'true'", "the screenshot marked again")


def numbered(d):
    return d.run("""return [...document.querySelectorAll('[role=dialog] .image-preview__numbers button')]
                    .map(b => b.className.includes('is-current'))""")


def check_preview(d, ctx):
    sources = tile_sources(d)
    d.click("[data-tile='1'] .marketing-tile__image")
    d.wait_for("return !!document.querySelector('[role=dialog] .image-preview__numbers')", "the preview")
    expect(numbered(d) == [False, True, False, False, False, False], f"the preview opened on the second: {numbered(d)!r}")
    shown = d.run("return document.querySelector('[role=dialog] .image-preview__area img').getAttribute('src')")
    expect(shown == sources[1], "the preview shows the clicked screenshot")
    keys(d, "\ue014")
    d.wait_for("return document.querySelectorAll('[role=dialog] .image-preview__numbers .is-current')[0]?.textContent === '3'", "the next image")
    d.screenshot("art-preview")
    keys(d, "\ue00c")
    d.wait_for("return !document.querySelector('[role=dialog]')", "Escape to close the preview")
    # The other way out: the preview's own close button.
    d.click("[data-tile='4'] .marketing-tile__image")
    d.wait_for("return !!document.querySelector('[role=dialog] .image-preview__numbers')", "the preview again")
    expect(numbered(d)[4], f"the preview opened on the fifth: {numbered(d)!r}")
    d.click("[role=dialog] .image-preview__close")
    d.wait_for("return !document.querySelector('[role=dialog]')", "the close button to close the preview")


def check_page_shot(d, ctx):
    for name, part in (("art-page", "[data-page=art]"), ("art-page-partner-and-icon", "[data-slot=partnerArt]"),
                       ("art-page-screenshots", "[data-section=marketingArts]"), ("art-page-panorama", "[data-slot=panorama]")):
        d.run("document.querySelector(arguments[0]).scrollIntoView({block: 'start'})", part)
        time.sleep(0.5)
        d.screenshot(name)
    # The page is as wide as the window: the wide panorama scrolls inside its own box.
    widths = d.run("const f = document.querySelector('.project-frame'); return [f.scrollWidth, f.clientWidth]")
    expect(widths[0] <= widths[1], f"the art page is wider than the window: {widths!r}")


def dialog_text(d):
    return d.run("return document.querySelector('[role=dialog]')?.textContent ?? ''")


def check_start_page_dialog(d, ctx):
    d.click(".project-frame__nav--back")
    d.wait_for("return location.pathname === '/' && !!document.querySelector('.pack-tile[data-kind=world]')", "the start page")
    for answer in ("close", "continue"):
        d.click('.pack-tile[data-kind="world"] .pack-tile__square')
        d.wait_for("return (document.querySelector('[role=dialog]')?.textContent ?? '').includes('save the unfinished project')",
                   "the save-before-discarding dialog")
        if answer == "close":
            d.screenshot("start-page-discard-question")
            d.click("[role=dialog] .round-close")
            d.wait_for("return !document.querySelector('[role=dialog]')", "the dialog to close")
            expect(not d.run("return document.querySelector(arguments[0]).disabled", START_BUTTON), "closing the dialog dropped the project")
        else:
            d.run("[...document.querySelectorAll('[role=dialog] button')].find(b => b.textContent === 'Continue').click()")
            d.wait_for("return !document.querySelector('[role=dialog]') && document.querySelector(arguments[0]).disabled",
                       "Continue to drop the project", START_BUTTON)


def check_skin_layout_and_settings_reset(d, ctx):
    start_project(d, "skin")
    slots = d.run("return [...document.querySelectorAll('[data-slot], [data-section]')].map(e => e.dataset.slot || e.dataset.section)")
    expect(slots == ["keyArt", "partnerArt"], f"a skin project's art page: {slots!r}")
    for answer in ("close", "continue"):
        open_settings(d)
        d.wait_for("return !!document.querySelector('.settings__tabs')", "the settings")
        d.run("[...document.querySelectorAll('.settings__tabs button')][1].click()")
        d.wait_for("return [...document.querySelectorAll('button')].some(b => b.textContent === 'Reset Project')", "the project tab")
        d.run("[...document.querySelectorAll('button')].find(b => b.textContent === 'Reset Project').click()")
        d.wait_for("return [...document.querySelectorAll('[role=dialog]')].some(e => e.textContent.includes('save the unfinished project'))",
                   "Reset Project to ask first")
        expect(d.run("return location.pathname") == "/project/art/", "Reset Project reset before the answer")
        if answer == "close":
            d.run("""[...document.querySelectorAll('[role=dialog]')].find(e => e.textContent.includes('save the unfinished project'))
                     .querySelector('.round-close').click()""")
            d.wait_for("return ![...document.querySelectorAll('[role=dialog]')].some(e => e.textContent.includes('save the unfinished'))",
                       "the dialog to close")
            expect(d.run("return !!document.querySelector('[data-page=art]')"), "closing the dialog dropped the project")
            d.run("document.querySelector('.settings__header .icon-button').click()")
            d.wait_for("return !document.querySelector('.settings__tabs')", "the settings to close")
        else:
            d.run("""[...document.querySelectorAll('[role=dialog] button')].find(b => b.textContent === 'Continue').click()""")
            d.wait_for("return location.pathname === '/' && document.querySelector(arguments[0])?.disabled === true",
                       "the reset to bring back the start page", START_BUTTON)


def check_settings_partner_art_from_psd(d, ctx):
    layered = os.path.join(ctx["tmp"], "settings-partner", "Default Partner.psd")
    os.makedirs(os.path.dirname(layered), exist_ok=True)
    subprocess.run(["node", os.path.join(ROOT, "e2e", "make_psd.mjs"), layered, "1920", "1080"], check=True, timeout=60)
    open_settings(d)
    d.wait_for("return !!document.querySelector('.settings__tabs')", "the settings")
    d.click(".settings__tabs button:nth-child(2)")
    d.wait_for("return !!document.querySelector('.file-button input[type=file]')", "the partner art's Select Image")
    field = d.find(".file-button input[type=file]")
    d.cmd("POST", f"/element/{field}/value", {"text": layered})
    stored = app_data(ctx, "Assets", "defaultPartnerArt.jpg")

    def written():
        with contextlib.suppress(OSError):
            with open(stored, "rb") as jpeg:
                return jpeg.read(3) == b"\xff\xd8\xff"
        return False
    poll(d, "the layered file stored as the default partner art", written)
    d.wait_for("return (() => { const art = document.querySelector('img.partner-art'); return art && art.complete && art.naturalWidth === 1920; })()",
               "the default partner art shown in the settings")
    toasts = d.run("return [...document.querySelectorAll('[data-sonner-toast]')].map(t => t.textContent)")
    expect(not any("Image must be" in toast for toast in toasts), f"the layered file was refused: {toasts!r}")
    settings = wait_for_settings(d, ctx, "the default partner art", lambda s: bool(s.get("defaultPartnerArt")))
    expect(settings["defaultPartnerArt"].get("path") == stored, f"settings.json holds {settings['defaultPartnerArt']!r}")
    d.screenshot("settings-partner-art-from-psd")


STEPS = {
    "art page": [
        ("art: key art, partner PSD, pack icon and panorama", check_single_images, 120),
        ("art: marketing screenshots", check_screenshots, 90),
        ("art: reorder by dragging", check_reorder, 30),
        ("art: favourite", check_favourite, 20),
        ("art: preview", check_preview, 30),
        ("art: the page", check_page_shot, 20),
        ("art: start page asks before dropping", check_start_page_dialog, 30),
        ("art: skin layout and settings reset", check_skin_layout_and_settings_reset, 60),
        ("settings: a layered file as the default partner art", check_settings_partner_art_from_psd, 60),
    ],
}
