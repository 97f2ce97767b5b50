"""What a creator does that the checks of several areas share, and the files they pick: the
import dialog opened, a pack picked and its buttons pressed; a project filled through the store
and packaged by a click on the package page; pack files, PNGs and world archives made here."""

import base64
import io
import json
import os
import struct
import time
import zipfile
import zlib

from checks.common import stored_projects, web_log_tail
from driver import APP, ELEMENT, StepFailed, answer_next_dialog, expect, poll

IMPORT_BUTTON = ".home__buttons button:nth-child(1)"


def png(width, height, rgba=(200, 80, 40, 255)):
    """A plain-colour RGBA PNG, written with zlib alone."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    row = b"\x00" + bytes(rgba) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def manifest(name, module, uuid, extra=None):
    header = {"name": name, "description": "pack.description", "uuid": uuid, "version": [1, 0, 0],
              "min_engine_version": [1, 20, 0]}
    header.update(extra or {})
    return json.dumps({"format_version": 2, "header": header,
                       "modules": [{"type": module, "uuid": uuid[:-1] + "f", "version": [1, 0, 0]}]}, indent=4)


def write_tree(folder, files):
    for name, content in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content.encode() if isinstance(content, str) else content)


def content_of_archive(path):
    with zipfile.ZipFile(path) as archive:
        return {name: archive.read(name) for name in archive.namelist() if name.startswith("Content/") and not name.endswith("/")}


def nbt_string(name, value):
    def text(t):
        data = t.encode()
        return struct.pack("<H", len(data)) + data
    return b"\x08" + text(name) + text(value)


def level_dat(name):
    """A level.dat as the game writes it: its storage version and length, then a little-endian
    NBT compound with the level's name."""
    body = b"\x0a" + struct.pack("<H", 0) + nbt_string("LevelName", name) + b"\x00"
    return struct.pack("<ii", 10, len(body)) + body


def world_archive():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("level.dat", level_dat("Old Castle"))
        archive.writestr("levelname.txt", "Old Castle")
        archive.writestr("db/", b"")
        archive.writestr("db/CURRENT", "MANIFEST-000001\n")
        # A database log, which the game keeps as text beside its tables.
        archive.writestr("db/LOG", "2026/01/01-00:00:00.000000 7f00 Recovering log #3\n")
    return base64.b64encode(out.getvalue()).decode()


def press(d, text):
    """Clicks the dialog's button whose text or label is `text`, once it is enabled."""
    element = d.wait_for(
        "const t = arguments[0]; return [...document.querySelectorAll('[role=dialog] button')]"
        ".find(b => (b.textContent.trim() === t || b.getAttribute('aria-label') === t) && !b.disabled) || null",
        f"the enabled button {text!r}", text)
    d.cmd("POST", f"/element/{element[ELEMENT]}/click", {})


def open_import_dialog(d):
    # A fresh page holds no project: each import below becomes a project of its own.
    d.go(APP)
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector(arguments[0])", "the start page", IMPORT_BUTTON)
    time.sleep(1)
    d.click(IMPORT_BUTTON)
    d.wait_for("return !!document.querySelector('.import-dialog')", "the import dialog")


def pick(d, path, folder=False):
    answer_next_dialog(d, path, "open")
    press(d, "Open Folder" if folder else "Open File")


def found_items(d):
    try:
        return d.wait_for("const rows = [...document.querySelectorAll('.import-dialog__item')].map(r => r.dataset.item);"
                          "return rows.length ? rows : null", "the analysis results")
    except StepFailed as failure:
        d.deadline = time.monotonic() + 5
        shown = d.run("const e = document.querySelector('.import-dialog'); return e ? e.innerText : document.body.innerText")
        raise StepFailed(f"{failure}; the page shows {shown!r}") from None


def import_into_new_project(d, ctx, path, items):
    """`path` imported from the start page's dialog, which lists `items`, up to the new project's
    art page."""
    open_import_dialog(d)
    pick(d, path)
    found = found_items(d)
    expect(all(item in found for item in items), f"the dialog lists {found!r}")
    press(d, "Import")
    # A refused import leaves the dialog open and says why only in a toast, which is gone by the
    # time the wait runs out: the failure names what the page showed and logged.
    poll(d, "the art page after the import",
         lambda: d.run("return location.pathname === '/project/art/' && !document.querySelector('.import-dialog')"),
         lambda: f"; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")


def project_of(d, ctx, before, pack_type):
    """The one project that the import added, once its file says `pack_type`."""
    def probe():
        added = [(name, project) for name, project in stored_projects(ctx) if name not in before]
        return added[0] if len(added) == 1 and added[0][1].get("packType") == pack_type else None
    return poll(d, f"a new {pack_type} project", probe,
                lambda: f": {[(n, p.get('packType')) for n, p in stored_projects(ctx)]!r}; web log: {web_log_tail(ctx)!r}")


START = '[data-action="start-packaging"]'

# Builds the project in the page: art of the sizes each kind needs, six skins, the packs' texts
# and versions, and the world archive handed over as base64.
FILL = r"""
const [type, worldZip] = arguments; const done = arguments[arguments.length - 1];
(async () => {
  const { store, push } = window.__vellumarkAutomation;
  const image = async (name, w, h, mime, colour) => {
    const c = document.createElement("canvas"); c.width = w; c.height = h;
    const g = c.getContext("2d"); g.fillStyle = colour; g.fillRect(0, 0, w, h);
    g.fillStyle = "#ffffff"; g.fillRect(w / 4, h / 4, w / 2, h / 2);
    const blob = await new Promise((resolve) => c.toBlob(resolve, mime, 0.9));
    if (!blob || blob.type !== mime) throw new Error("the canvas made no " + mime);
    return new File([blob], name, { type: mime });
  };
  const art = async (name, w, h, mime = "image/jpeg", colour = "#c71b77") => {
    const file = await image(name, w, h, mime, colour);
    return { url_blob_path: URL.createObjectURL(file), file, path: "", virtual_path: "" };
  };
  const text = (name) => ({ packTextLanguage: "en_US.lang", packName: name, packDescription: name + " description", translations: [] });
  const s = store.getState();
  if (s.project) await s.createProject(null);
  if (type === "mashup") { await store.getState().createProject("dynamic_world"); await store.getState().createProject("mashup"); }
  else await store.getState().createProject(type);
  const project = structuredClone({ ...store.getState().project, arts: null });
  project.arts = { ...store.getState().project.arts };
  const arts = project.arts;
  // A PNG key art is re-encoded to JPEG whatever the case of its name.
  arts.keyArt = await art("key.PNG", 1920, 1080, "image/png");
  arts.partnerArt = await art("partner.jpg", 1920, 1080, "image/jpeg", "#24326a");
  arts.panorama = await art("panorama.jpg", 1600, 450);
  arts.packIcon = await art("icon.jpg", 256, 256);
  arts.marketingArts = [];
  arts.storeArts = [];
  for (let i = 0; i < 5; i++) {
    arts.marketingArts.push({ ...(await art("marketing" + i + ".jpg", 1920, 1080)), favorite: true });
    arts.storeArts.push(await art("store" + i + ".jpg", 800, 450));
  }
  arts.worldIcon = await art("world_icon.jpg", 800, 450);
  arts.textureIcon = await art("texture_icon.png", 256, 256, "image/png");
  arts.resourcePackIcon = await art("rp_icon.png", 256, 256, "image/png");
  arts.behaviorPackIcon = await art("bp_icon.png", 256, 256, "image/png");
  if (project.skinPack) {
    project.skinPack.texts = [text("Knights")];
    project.skinPack.skinResolution = "64x64";
    project.skinPack.skinList = [];
    const names = ["Red", "Blue", "Green", "Gold", "Grey", "Pink"];
    for (const [index, name] of names.entries()) {
      const file = await image(name + ".png", 64, 64, "image/png", "#" + (index * 30 + 16).toString(16).repeat(3));
      project.skinPack.skinList.push({ name, file_name: name + ".png", file_path: "", url_blob_path: URL.createObjectURL(file),
        file, model: index === 1 ? "slim" : "default", price: "paid" });
      // The skin page keeps each skin's name in the texts beside the list.
      project.skinPack.texts[0].translations.push({ key: name, value: name });
    }
  }
  const world = project.worldPack ?? project.dynamicWorldPack;
  if (world) {
    world.world.texts = [text("Castle")];
    world.world.manifest.header.base_game_version = [1, 21, 0];
    const bytes = Uint8Array.from(atob(worldZip), (c) => c.charCodeAt(0));
    world.world.file = new File([bytes], "castle.mcworld");
  }
  if (project.texturePack) {
    project.texturePack.texts = [text("Shiny")];
    project.texturePack.manifest.header.version = [1, 0, 0];
    project.texturePack.manifest.header.min_engine_version = [1, 21, 0];
  }
  if (project.addonPack) {
    for (const [part, folder] of [["behaviorPack", "tools_bp"], ["resourcePack", "tools_rp"]]) {
      const pack = project.addonPack[part];
      pack.texts = [text("Tools")];
      pack.folderName = folder;
      pack.manifest.header.version = [1, 0, 0];
      pack.manifest.header.min_engine_version = [1, 21, 0];
      for (const module of pack.manifest.modules) module.version = [1, 0, 0];
    }
  }
  store.getState().setProject(project);
  await store.getState().saveAllData();
  push("/project/package/");
  return project.uuid;
})().then((uuid) => done({ ok: true, uuid }), (e) => done({ ok: false, error: String(e && e.stack || e) }));
"""

PAGE_STATE = "const p = document.querySelector('[data-page=\"package\"]'); return p ? p.dataset.state : null;"
TOASTS = "return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.innerText).join(' | ');"


def output_path(ctx, name):
    folder = os.path.join(ctx["tmp"], "packages", ctx["run"].replace(" ", "-"))
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def fill_project(d, kind, fill=FILL):
    # A fresh page drops the project of the step before; the first step of a run has none.
    if d.run("return !!(window.__vellumarkAutomation && window.__vellumarkAutomation.store.getState().project)"):
        d.go(APP)
    d.wait_for("return document.readyState === 'complete' && !!window.__vellumarkAutomation"
               " && window.__vellumarkAutomation.store.getState().loadedSession", "the store and a settled session")
    filled = d.run_async(fill, kind, world_archive())
    expect(filled.get("ok"), f"filling the {kind} project: {filled.get('error')}")
    d.wait_for("return !!document.querySelector(arguments[0])", "the package page's start button", START)
    return filled["uuid"]


def package_by_click(d, ctx, kind, target):
    answer_next_dialog(d, target, "save")
    d.click(START)
    return poll(d, f"the {kind} package's success page",
                lambda: d.run(PAGE_STATE) == "success",
                lambda: f"; page state {d.run(PAGE_STATE)!r}; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
