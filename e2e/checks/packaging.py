"""Packaging from the package page: a project of each kind is filled through the store (the
pages that fill it are tested on their own), packaged by clicks with the save dialog answered by
the test hook, and the archive read back with zipfile. An add-on imported through the import
dialog is packaged too, with an edit typed while the test hook holds back the archive's answer."""

import base64
import io
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import uuid
import zipfile
import zlib

from checks.common import app_data, read_json, stored_projects, web_log_tail
from checks.creator_steps import (PAGE_STATE, START, TOASTS, fill_project, import_into_new_project, manifest, output_path,
                                  package_by_click, png, project_of)
from checks.pack_pages import type_into
from checks.reports import analytics_posts
from driver import StepFailed, answer_next_dialog, expect, invoke, poll

E2E = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VALIDATOR = os.path.join(E2E, "node_modules", ".bin", "mct")
# The game version the validator measures packages against, pinned so that its verdict does not
# move with the versions published upstream.
VALIDATOR_GAME_VERSION = "1.21.90"

# The skin layout's used columns per row band (inclusive spans), classic and slim.
LAYOUT = [
    ((0, 7), [(8, 23), (40, 55)], [(8, 23), (40, 55)]),
    ((8, 15), [(0, 63)], [(0, 63)]),
    ((16, 19), [(4, 11), (20, 35), (44, 51)], [(4, 11), (20, 35), (44, 49)]),
    ((20, 31), [(0, 55)], [(0, 53)]),
    ((32, 35), [(4, 11), (20, 35), (44, 51)], [(4, 11), (20, 35), (44, 49)]),
    ((36, 47), [(0, 55)], [(0, 53)]),
    ((48, 51), [(4, 11), (20, 27), (36, 43), (52, 59)], [(4, 11), (20, 27), (36, 41), (52, 57)]),
    ((52, 63), [(0, 63)], [(0, 45), (48, 61)]),
]


def mask_uses(x, y, slim):
    for (top, bottom), classic, slim_spans in LAYOUT:
        if top <= y <= bottom:
            return any(a <= x <= b for a, b in (slim_spans if slim else classic))
    return False


def png_pixels(data):
    """The RGBA rows of an 8-bit RGBA or RGB, non-interlaced PNG."""
    expect(data[:8] == b"\x89PNG\r\n\x1a\n", "a skin that is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    expect(depth == 8 and colour in (2, 6) and interlace == 0, f"an unexpected PNG form {header}")
    channels = 4 if colour == 6 else 3
    raw, stride, rows, previous = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, up_left = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        rows.append([tuple(line[x * channels:(x + 1) * channels]) + ((255,) if channels == 3 else ()) for x in range(width)])
        previous = line
    return width, height, rows


def jpeg_size(data):
    expect(data[:2] == b"\xff\xd8", "an art entry that is not a JPEG")
    pos = 2
    while pos < len(data):
        while data[pos] == 0xFF and data[pos + 1] == 0xFF:
            pos += 1
        marker, length = data[pos + 1], struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[pos + 5:pos + 9])
            return width, height
        pos += 2 + length
    raise StepFailed("a JPEG without a frame header")


SKINS = ["Red", "Blue", "Green", "Gold", "Grey", "Pink"]
SKIN_TREE = ["Content/skin_pack/manifest.json", "Content/skin_pack/skins.json",
             *[f"Content/skin_pack/{'customSlim_' if name == 'Blue' else 'custom_'}{name}.png" for name in SKINS],
             "Content/skin_pack/texts/en_US.lang", "Content/skin_pack/texts/languages.json"]
WORLD_TREE = ["Content/world_template/level.dat", "Content/world_template/levelname.txt",
              "Content/world_template/manifest.json", "Content/world_template/texts/en_US.lang",
              "Content/world_template/texts/languages.json", "Content/world_template/world_icon.jpeg"]
DB = ["Content/world_template/db/CURRENT", "Content/world_template/db/LOG"]


def pack_tree(folder):
    return [f"{folder}/manifest.json", f"{folder}/pack_icon.png", f"{folder}/texts/en_US.lang", f"{folder}/texts/languages.json"]


def art_tree(name):
    return [f"Marketing Art/{name}_MarketingKeyArt.jpg", f"Marketing Art/{name}_PartnerArt.jpg",
            *[f"Marketing Art/{name}_MarketingScreenshot_{i}.jpg" for i in range(5)],
            f"Store Art/{name}_Thumbnail_0.jpg", f"Store Art/{name}_packicon_0.jpg", f"Store Art/{name}_panorama.jpg",
            *[f"Store Art/{name}_screenshot_{i}.jpg" for i in range(5)]]


ART_SIZES = {"MarketingKeyArt": (1920, 1080), "PartnerArt": (1920, 1080), "MarketingScreenshot": (1920, 1080),
             "Thumbnail": (800, 450), "packicon": (256, 256), "panorama": (1600, 450), "screenshot": (800, 450),
             "world_icon": (800, 450)}

# Each kind: its archive name, the files it holds, and whether its world keeps "db".
KINDS = {
    "world": ("Castle", WORLD_TREE + DB, True),
    "dynamic_world": ("Castle", WORLD_TREE, False),
    "texture": ("Shiny", pack_tree("Content/resource_packs/Shiny"), None),
    "skin": ("Knights", SKIN_TREE, None),
    "mashup": ("Castle", SKIN_TREE + pack_tree("Content/resource_packs/Shiny") + WORLD_TREE, False),
    "add_on": ("Tools", pack_tree("Content/behavior_packs/tools_bp") + pack_tree("Content/resource_packs/tools_rp"), None),
}


def check_archive(path, kind):
    name, content, keeps_db = KINDS[kind]
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        files = sorted(entry for entry in names if not entry.endswith("/"))
        expected = sorted(content + art_tree(name))
        expect(files == expected, f"{kind}: entries {sorted(set(files) ^ set(expected))!r} differ from what the tree should hold")
        folders = {entry for entry in names if entry.endswith("/")}
        parents = {"/".join(f.split("/")[:i]) + "/" for f in files for i in range(1, f.count("/") + 1)}
        expect(folders <= parents | {"Content/world_template/db/"}, f"{kind}: stray folders {sorted(folders - parents)!r}")
        if keeps_db is not None:
            expect(("Content/world_template/db/" in folders) == keeps_db, f"{kind}: db/ {'missing' if keeps_db else 'packed'}")
        uuids = []
        for entry in files:
            data = archive.read(entry)
            if entry.endswith(".json"):
                try:
                    parsed = json.loads(data)
                except ValueError as failure:
                    raise StepFailed(f"{kind}: {entry} is not JSON: {failure}") from None
                if entry.endswith("manifest.json"):
                    uuids += [parsed["header"]["uuid"]] + [module["uuid"] for module in parsed.get("modules", [])]
            if entry.endswith((".jpg", ".jpeg")):
                suffix = re.sub(r"_\d+$", "", os.path.splitext(entry)[0].split("/")[-1].split("_", 1)[-1]) if "Art/" in entry else "world_icon"
                expect(jpeg_size(data) == ART_SIZES[suffix], f"{kind}: {entry} is {jpeg_size(data)}, not {ART_SIZES[suffix]}")
            if entry.startswith("Content/skin_pack/") and entry.endswith(".png"):
                width, height, rows = png_pixels(data)
                slim = "customSlim_" in entry
                expect((width, height) == (64, 64), f"{kind}: {entry} is {width}x{height}")
                for y in range(64):
                    for x in range(64):
                        alpha = rows[y][x][3]
                        expect(alpha == (255 if mask_uses(x, y, slim) else 0), f"{kind}: {entry} pixel ({x},{y}) alpha {alpha}")
        if "Content/world_template/levelname.txt" in files:
            level_name = archive.read("Content/world_template/levelname.txt")
            expect(level_name == b"Castle", f"{kind}: the world's name {level_name!r} is the archive's, not the project's")
        for value in uuids:
            expect(str(uuid.UUID(value)) == value.lower(), f"{kind}: {value!r} is not a UUID")
        expect(len(set(uuids)) == len(uuids) and uuids, f"{kind}: repeated or no UUIDs {uuids!r}")


# Checks a kind's synthetic package cannot pass for what it leaves out on purpose: the mash-up's
# texture pack holds no textures, so it overrides none of the game's own.
VALIDATOR_EXCLUSIONS = {"mashup": ["TEXTUREIMAGE"]}


def validate_package(path, exclusions=()):
    """The package as the game's own creator tools see it, offline: no errors (it exits with 0
    only then, and prints each error it found)."""
    validation_verdict(start_validation(path, exclusions))


def start_validation(path, exclusions=()):
    """The validator started on `path`, for `validation_verdict` to wait on: a check can go on
    meanwhile."""
    expect(os.access(VALIDATOR, os.X_OK), f"the package validator is missing at {VALIDATOR}; run scripts/setup")
    report = tempfile.mkdtemp(prefix="vellumark-validate-")
    command = [VALIDATOR, "validate", "main", *([",".join(exclusions)] if exclusions else []),
               "--isolated", "--if", path, "-o", report]
    # Without a network of its own it cannot fetch anything, whatever it tries.
    if os.geteuid() == 0 and shutil.which("unshare"):
        command = ["unshare", "-n"] + command
    env = dict(os.environ, MCT_TEST_PINNED_MC_VERSION=VALIDATOR_GAME_VERSION, NO_COLOR="1")
    # A file, not a pipe: a validator with much to say would stop once a pipe is full.
    output = tempfile.TemporaryFile("w+")
    process = subprocess.Popen(command, cwd=report, env=env, stdout=output, stderr=subprocess.STDOUT, text=True)
    return path, process, report, output


def validation_verdict(started, timeout=120, allowed=()):
    """The validator's verdict: no error, or (with `allowed`) only errors of exactly those texts."""
    path, process, report, output = started
    try:
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise StepFailed(f"{os.path.basename(path)}: the validator took over {timeout} s") from None
        output.seek(0)
        found = re.sub(r"\x1b\[[0-9;]*m", "", output.read()).strip()
        if process.returncode != 0 and allowed:
            errors = [line[len("Error: "):] for line in found.splitlines() if line.startswith("Error: ")
                      and not re.match(r"Error: Test Fail: Found \d+ errors? in ", line)]
            if errors and all(error in allowed for error in errors):
                return
        expect(process.returncode == 0, f"{os.path.basename(path)}: the validator exits with {process.returncode}: {found[-3000:]!r}")
    finally:
        output.close()
        shutil.rmtree(report, ignore_errors=True)


def packaged_kind(kind):
    def check(d, ctx):
        fill_project(d, kind)
        target = output_path(ctx, f"{kind}.zip")
        package_by_click(d, ctx, kind, target)
        expect(os.path.isfile(target), f"no archive at {target}")
        check_archive(target, kind)
        validate_package(target, VALIDATOR_EXCLUSIONS.get(kind, ()))
    return check


def check_full_disk_keeps_earlier_archive(d, ctx):
    """Packaging again over an earlier archive, into a folder with too little room for the new
    one: the earlier archive stays byte for byte and the toast says the disk is full."""
    fill_project(d, "texture")
    first = output_path(ctx, "texture-first.zip")
    package_by_click(d, ctx, "texture", first)
    with open(first, "rb") as earlier_file:
        earlier = earlier_file.read()
    folder = os.path.join(ctx["tmp"], "small-disk")
    os.makedirs(folder, exist_ok=True)
    # Room for the earlier archive and half of a new one.
    size = (len(earlier) * 3 // 2 // 4096 + 1) * 4096
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder], capture_output=True, text=True)
    expect(mounted.returncode == 0, f"cannot mount a small tmpfs (the checks run as root): {mounted.stderr!r}")
    try:
        target = os.path.join(folder, "texture.zip")
        with open(target, "wb") as placed:
            placed.write(earlier)
        answer_next_dialog(d, target, "save")
        d.click('[data-action="package-again"]')
        poll(d, "the disk-full toast", lambda: "not enough free space on the disk" in d.run(TOASTS),
             lambda: f"; toasts {d.run(TOASTS)!r}; page state {d.run(PAGE_STATE)!r}; web log {web_log_tail(ctx)!r}")
        d.screenshot("packaging-full-disk")
        time.sleep(1)
        expect(d.run(PAGE_STATE) != "success", "a run on a full disk showed the success page")
        with open(target, "rb") as kept:
            expect(kept.read() == earlier, "the earlier archive changed")
        expect(os.listdir(folder) == ["texture.zip"], f"the run left {sorted(os.listdir(folder))!r} behind")
        validate_package(target)
    finally:
        subprocess.run(["umount", folder], capture_output=True)


def check_analytics_received(d, ctx):
    def events():
        return [json.loads(body) for _headers, body in analytics_posts(ctx)]

    def has_all():
        sent = {event.get("value") for event in events() if event.get("name") == "exportedPackagedType"}
        return sent >= set(KINDS) and events()

    poll(d, "an exportedPackagedType event of every kind", has_all, lambda: f"; got {events()!r}")
    for event in events():
        expect(list(event)[:2] == ["name", "value"], f"an event's members are {list(event)!r}")


def check_silent_host_holds_nothing(d, ctx):
    fill_project(d, "texture")
    before = ctx["silent"]["connections"]
    started = time.monotonic()
    target = output_path(ctx, "texture.zip")
    package_by_click(d, ctx, "texture", target)
    shown_after = time.monotonic() - started
    poll(d, "the analytics request to the silent host", lambda: ctx["silent"]["connections"] > before)
    expect(d.run(PAGE_STATE) == "success", "the success page went away while the analytics host hangs")
    expect(shown_after < 9, f"the success page took {shown_after:.1f} s")
    validate_package(target)


def check_failed_zip(d, ctx):
    fill_project(d, "texture")
    target = os.path.join(ctx["tmp"], "no-such-folder", "nested", "texture.zip")
    answer_next_dialog(d, target, "save")
    d.click(START)
    poll(d, "the toast that the folder is gone",
         lambda: "The folder chosen for the package is gone. Choose another place for it." in d.run(TOASTS),
         lambda: f"; toasts {d.run(TOASTS)!r}; page state {d.run(PAGE_STATE)!r}")
    time.sleep(1)
    expect(d.run(PAGE_STATE) != "success", "a failed zip showed the success page")
    expect(not os.path.exists(target), "an archive appeared for a failed run")


def check_cancelled_dialog(d, ctx):
    project_uuid = fill_project(d, "world")
    target = output_path(ctx, "world-first.zip")
    package_by_click(d, ctx, "world", target)
    out = os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", "Projects", project_uuid, "out")
    answer_next_dialog(d, None, "save")
    d.click('[data-action="package-again"]')
    poll(d, "the no-output toast", lambda: "You have to select an output folder" in d.run(TOASTS), lambda: f"; toasts {d.run(TOASTS)!r}")
    expect(not os.path.exists(os.path.join(out, "Marketing Art")) and not os.path.exists(os.path.join(out, "Store Art")),
           "the artwork folders stayed after a cancelled dialog")
    for kept in ("Content/world_template/level.dat", "Content/world_template/db/CURRENT", "Content/world_template/manifest.json"):
        expect(os.path.isfile(os.path.join(out, kept)), f"{kept} went with a cancelled dialog")


def check_dialog_hook_answers(d, ctx):
    """The first save dialog of a start, asked for directly, is answered by the hook."""
    d.wait_for("return document.readyState === 'complete' && !!window.__vellumarkAutomation", "the page")
    target = output_path(ctx, "warm-up.zip")
    answer_next_dialog(d, target, "save")
    answered = invoke(d, "plugin:dialog|save", {"options": {"defaultPath": target}})
    expect(answered == {"ok": True, "value": target}, f"the hook's answer: {answered!r}")


# The artwork an imported add-on lacks, put into the open project through the store; its packs,
# texts and icons stay as the import made them.
ADD_ARTS = r"""
const done = arguments[arguments.length - 1];
(async () => {
  const { store } = window.__vellumarkAutomation;
  const art = async (name, w, h, mime = "image/jpeg") => {
    const c = document.createElement("canvas"); c.width = w; c.height = h;
    const g = c.getContext("2d"); g.fillStyle = "#3b7d2a"; g.fillRect(0, 0, w, h);
    const file = new File([await new Promise((resolve) => c.toBlob(resolve, mime, 0.9))], name, { type: mime });
    return { url_blob_path: URL.createObjectURL(file), file, path: "", virtual_path: "" };
  };
  const project = store.getState().project;
  const arts = { ...project.arts };
  arts.keyArt = await art("key.jpg", 1920, 1080);
  arts.partnerArt = await art("partner.jpg", 1920, 1080);
  arts.panorama = await art("panorama.jpg", 1600, 450);
  arts.packIcon = await art("icon.jpg", 256, 256);
  arts.marketingArts = [];
  arts.storeArts = [];
  for (let i = 0; i < 5; i++) {
    arts.marketingArts.push({ ...(await art("marketing" + i + ".jpg", 1920, 1080)), favorite: true });
    arts.storeArts.push(await art("store" + i + ".jpg", 800, 450));
  }
  const icons = [arts.behaviorPackIcon, arts.resourcePackIcon].map((icon) => !!(icon && icon.file instanceof Blob));
  store.getState().setProject({ ...store.getState().project, arts });
  await store.getState().saveAllData();
  return icons;
})().then((icons) => done({ ok: true, icons }), (e) => done({ ok: false, error: String(e && e.stack || e) }));
"""

BP_TEXTS = "pack.name=Tools\npack.description=Tools for builders\n"
MOBS_TEXTS = "pack.name=Mobs\npack.description=Friendly mobs\n"
RP_TEXTS = "pack.name=Tools Looks\npack.description=How the tools look\n"


def imported_addon_packs():
    """Two behavior packs and a resource pack, each a folder of the ".mcaddon" with files an
    add-on carries (recipes, loot tables, entities, textures, a script)."""
    return {
        "Tools_BP": {
            "manifest.json": manifest("pack.name", "data", "1a2b3c4d-0000-4000-8000-00000000b001"),
            "pack_icon.png": png(64, 64, (10, 120, 200, 255)),
            "texts/en_US.lang": BP_TEXTS,
            "recipes/golden_pick.json": json.dumps({"format_version": "1.20.0", "minecraft:recipe_shaped": {"pattern": ["GGG", " S ", " S "]}}),
            "loot_tables/chests/tool_chest.json": json.dumps({"pools": [{"rolls": 2, "entries": [{"type": "item", "name": "minecraft:diamond"}]}]}),
            "scripts/main.js": "import { world } from '@minecraft/server';\nworld.afterEvents.itemUse.subscribe(() => {});\n",
        },
        "Mobs_BP": {
            "manifest.json": manifest("pack.name", "data", "1a2b3c4d-0000-4000-8000-00000000b002"),
            "pack_icon.png": png(64, 64, (200, 120, 10, 255)),
            "texts/en_US.lang": MOBS_TEXTS,
            "entities/friendly_cow.json": json.dumps({"format_version": "1.20.0", "minecraft:entity": {"description": {"identifier": "tools:friendly_cow"}}}),
        },
        "Tools_RP": {
            "manifest.json": manifest("pack.name", "resources", "1a2b3c4d-0000-4000-8000-00000000a001"),
            "pack_icon.png": png(64, 64, (90, 200, 90, 255)),
            "texts/en_US.lang": RP_TEXTS,
            "textures/items/golden_pick.png": png(16, 16, (240, 200, 20, 255)),
            "textures/blocks/tool_bench.png": png(16, 16, (120, 80, 40, 255)),
        },
    }


def pack_kind(manifest_text):
    """The package folder a pack belongs in, by the module type of its manifest."""
    types = {module.get("type") for module in json.loads(manifest_text).get("modules", [])}
    return "behavior_packs" if "data" in types else "resource_packs"


def e2e_call(d, name, args):
    answer = invoke(d, f"plugin:e2e|{name}", args)
    expect(answer.get("ok"), f"{name}: {answer!r}")
    return answer.get("value")


def check_imported_addon_packaged(d, ctx):
    """An add-on imported from an ".mcaddon" with two behavior packs and a resource pack, the
    picked archive deleted, then packaged by clicks: every file of the three packs is in the
    archive byte for byte, and a description typed on the add-on page while the archive is made
    is in project.json afterwards."""
    packs = imported_addon_packs()
    files = {f"{pack}/{name}": content for pack, tree in packs.items() for name, content in tree.items()}
    folder = os.path.join(ctx["tmp"], "imports")
    os.makedirs(folder, exist_ok=True)
    picked = os.path.join(folder, "Builder Tools.mcaddon")
    with zipfile.ZipFile(picked, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            archive.writestr(name, content)

    before = {name for name, _ in stored_projects(ctx)}
    import_into_new_project(d, ctx, picked, ["behaviorPack", "resourcePack"])
    project_uuid, project = project_of(d, ctx, before, "add_on")
    os.remove(picked)

    filled = d.run_async(ADD_ARTS)
    expect(filled.get("ok"), f"adding the artwork: {filled.get('error')}")
    expect(filled["icons"] == [True, True], f"the imported pack icons were not loaded: {filled['icons']!r}")
    d.click(".project-frame__nav--forward")
    d.wait_for("return location.pathname === '/project/addon/'", "the add-on page")
    d.click(".project-frame__nav--forward")
    d.wait_for("return !!document.querySelector(arguments[0])", "the package page's start button", START)

    target = output_path(ctx, "imported-addon.zip")
    e2e_call(d, "hold_answer", {"command": "package_pack"})
    answer_next_dialog(d, target, "save")
    d.click(START)
    poll(d, "the run waiting on package_pack", lambda: e2e_call(d, "held_answer", {"command": "package_pack"}).get("arrived"),
         lambda: f"; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    d.screenshot("imported-addon-packaging-held")
    typed = "Typed while the package was made"
    d.click(".project-frame__nav--back")
    d.wait_for("return location.pathname === '/project/addon/'", "the add-on page while the run waits")
    form = '[data-form="ADDON-behaviorPack"] [name="packDescription"]'
    type_into(d, form, typed)
    d.screenshot("imported-addon-typed-while-held")
    poll(d, "the archive written while its answer is held", lambda: e2e_call(d, "held_answer", {"command": "package_pack"}).get("answered"))
    e2e_call(d, "release_answer", {"command": "package_pack"})
    project_file = app_data(ctx, "Projects", project_uuid, "project.json")

    def saved_with_text():
        saved = read_json(project_file) or {}
        texts = (((saved.get("addonPack") or {}).get("behaviorPack") or {}).get("texts")) or []
        done = d.run("return !window.__vellumarkAutomation.store.getState().packagingRunning")
        return done and any(text.get("packDescription") == typed for text in texts) and saved
    saved = poll(d, "project.json with the text typed during the run", saved_with_text,
                 lambda: f"; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    expect(d.run("return window.__vellumarkAutomation.store.getState().outputZipFile") == target,
           f"the run did not succeed: toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    expect(saved["addonPack"]["behaviorPack"]["manifest"]["header"]["uuid"], "the run's manifest UUID is not in project.json")

    recorded = {(saved["addonPack"][part].get("folderName") or "").rstrip("/") for part in ("behaviorPack", "resourcePack")}
    rewritten = ("manifest.json", "pack_icon.png", "texts/")
    out = app_data(ctx, "Projects", project_uuid, "out")
    with zipfile.ZipFile(target) as archive:
        entries = {name: name for name in archive.namelist() if name.startswith("Content/") and not name.endswith("/")}
        kinds = {pack: pack_kind(tree["manifest.json"]) for pack, tree in packs.items()}
        for name, content in files.items():
            pack, rel = name.split("/", 1)
            expected = content.encode() if isinstance(content, str) else content
            # Every pack, the one the pages edit or not, belongs in its kind's folder.
            entry = f"Content/{kinds[pack]}/{pack}/{rel}"
            elsewhere = [other for other in entries if other.endswith(f"/{pack}/{rel}") and other != entry]
            expect(entry in entries, f"{name} is not at {entry} in the archive: {sorted(entries)!r}")
            expect(not elsewhere, f"{name} is in the archive at {elsewhere!r} as well")
            in_tree = os.path.join(out, entry)
            expect(os.path.isfile(in_tree), f"{entry} is gone from the project's tree")
            if pack in recorded and rel.startswith(rewritten):
                continue
            expect(archive.read(entry) == expected, f"{entry} is not the imported file byte for byte")
        stray = [entry for entry in entries if re.search(r"_/", entry)]
        expect(not stray, f"a folder named with its separator: {stray!r}")


def check_skin_edits_while_held(d, ctx):
    """A skin pack packaged by clicks, then again; while the test hook holds back the second
    run's package_pack answer a skin is deleted and two are reordered on the skin page. The archive is the whole package the
    run wrote (every texture skins.json names is in it, the validator finds no error), the tree is
    not touched until the run has ended, and then the project and the tree hold the edits."""
    from checks.skins import KEY_DOWN, KEY_SPACE, ROWS, press, row_names
    project_uuid = fill_project(d, "skin")
    target = output_path(ctx, "skins-edited-while-held.zip")
    folder = app_data(ctx, "Projects", project_uuid, "out", "Content", "skin_pack")
    project_file = app_data(ctx, "Projects", project_uuid, "project.json")

    def listed():
        return [skin.get("texture") for skin in (read_json(os.path.join(folder, "skins.json")) or {}).get("skins", [])]

    # A first package gives every skin its file in the tree, by which the skin page tells them apart.
    package_by_click(d, ctx, "skin", output_path(ctx, "skins-before.zip"))
    e2e_call(d, "hold_answer", {"command": "package_pack"})
    answer_next_dialog(d, target, "save")
    d.click('[data-action="package-again"]')
    poll(d, "the run waiting on package_pack", lambda: e2e_call(d, "held_answer", {"command": "package_pack"}).get("arrived"),
         lambda: f"; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    written = listed()
    d.click(".project-frame__nav--back")
    d.wait_for("return location.pathname === '/project/skin-pack/' && !!document.querySelector(arguments[0])",
               "the skin page while the run waits", ROWS)
    d.click(f"{ROWS}:nth-child(1)")
    poll(d, "Red shown", lambda: d.run("return document.querySelector('.skin-row--selected')?.textContent") == "Red")
    d.click(".skin-form__delete")
    poll(d, "Red's row to go", lambda: row_names(d) == SKINS[1:], lambda: f"; rows {row_names(d)!r}")
    d.click(f"{ROWS}:nth-child(1)")
    poll(d, "the first row focused", lambda: d.run("return document.activeElement?.classList.contains('skin-row')"))
    press(d, KEY_SPACE)
    poll(d, "the drag to start", lambda: d.run("return !!document.querySelector('.skin-row--dragging')"))
    press(d, KEY_DOWN)
    time.sleep(0.3)
    press(d, KEY_SPACE)
    edited = ["Green", "Blue", "Gold", "Grey", "Pink"]
    poll(d, "the rows in the new order", lambda: row_names(d) == edited, lambda: f"; rows {row_names(d)!r}")
    d.screenshot("skins-edited-while-held")
    # The edits are in the page; the tree still holds what the run wrote.
    expect(listed() == written, f"skins.json changed while the run worked: {listed()!r}, the run wrote {written!r}")
    expect(os.path.isfile(os.path.join(folder, "custom_Red.png")), "Red's image left the tree while the run worked")
    poll(d, "the archive written while its answer is held", lambda: e2e_call(d, "held_answer", {"command": "package_pack"}).get("answered"))
    e2e_call(d, "release_answer", {"command": "package_pack"})

    def settled():
        done = d.run("return !window.__vellumarkAutomation.store.getState().packagingRunning")
        names = [skin.get("name") for skin in ((read_json(project_file) or {}).get("skinPack") or {}).get("skinList", [])]
        return done and names == edited and listed() == [
            f"{'customSlim_' if name == 'Blue' else 'custom_'}{name}.png" for name in edited]
    poll(d, "the project and skins.json with the edits once the run has ended", settled,
         lambda: f"; skins.json {listed()!r}; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    expect(d.run("return window.__vellumarkAutomation.store.getState().outputZipFile") == target,
           f"the run did not succeed: toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    with zipfile.ZipFile(target) as archive:
        names = set(archive.namelist())
        textures = [skin["texture"] for skin in json.loads(archive.read("Content/skin_pack/skins.json"))["skins"]]
        expect(textures == written, f"the archive's skins.json {textures!r} is not the one the run wrote {written!r}")
        missing = [texture for texture in textures if f"Content/skin_pack/{texture}" not in names]
        expect(not missing, f"skins.json names images the archive lacks: {missing!r}")
    check_archive(target, "skin")
    validate_package(target)


def behavior_pack_archive():
    """A behavior pack archive of one script, as base64: its manifest is rebuilt by the run."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("scripts/main.js", "// castle tools\n")
    return base64.b64encode(data.getvalue()).decode()


# Gives the open world project a behavior pack uploaded as an archive, as its pack form would.
ADD_BEHAVIOR_PACK = r"""
const [zip] = arguments; const done = arguments[arguments.length - 1];
(async () => {
  const { store } = window.__vellumarkAutomation;
  const project = store.getState().project;
  const bytes = Uint8Array.from(atob(zip), (c) => c.charCodeAt(0));
  const behaviorPack = {
    file: new File([bytes], "tools.mcpack"), filePath: "", defaultLangIndex: 0, importType: "FILE",
    texts: [{ packTextLanguage: "en_US.lang", packName: "Castle Tools", packDescription: "Tools of the castle", translations: [] }],
    manifest: { format_version: 2, header: { name: "", description: "", uuid: "", version: [1, 0, 0], min_engine_version: [1, 21, 0] },
                modules: [{ type: "data", uuid: "", version: [1, 0, 0] }] },
    folderName: "castle_bp",
  };
  store.getState().setProject({ ...project, worldPack: { ...project.worldPack, behaviorPack } });
  await store.getState().saveAllData();
})().then(() => done({ ok: true }), (e) => done({ ok: false, error: String(e && e.stack || e) }));
"""


def check_reset_pack_leaves_the_archive(d, ctx):
    """A world with a behavior pack packaged by clicks, its behavior pack deleted with the world
    page's button, then packaged again: the second archive holds nothing of the pack and no list
    of it names the pack."""
    fill_project(d, "world")
    added = d.run_async(ADD_BEHAVIOR_PACK, behavior_pack_archive())
    expect(added.get("ok"), f"adding the behavior pack: {added.get('error')}")
    first = output_path(ctx, "world-with-pack.zip")
    package_by_click(d, ctx, "world", first)
    with zipfile.ZipFile(first) as archive:
        names = archive.namelist()
    expect("Content/world_template/world_behavior_packs.json" in names and
           "Content/world_template/behavior_packs/castle_bp/scripts/main.js" in names,
           f"the first archive lacks the pack: {sorted(names)!r}")
    d.click(".project-frame__nav--back")
    toggle = '[data-form="WORLD-behaviorPack"] [data-action="toggle"]'
    d.wait_for("return location.pathname === '/project/world/' && !!document.querySelector(arguments[0])",
               "the world page", toggle)
    d.click(toggle)
    poll(d, "the behavior pack gone from the project",
         lambda: not d.run("return !!window.__vellumarkAutomation.store.getState().project.worldPack.behaviorPack"))
    d.click(".project-frame__nav--forward")
    second = output_path(ctx, "world-without-pack.zip")
    answer_next_dialog(d, second, "save")
    again = '[data-action="package-again"]'
    d.wait_for("return !!document.querySelector(arguments[0]) || !!document.querySelector(arguments[1])",
               "the package page", START, again)
    d.click(again if d.run("return !!document.querySelector(arguments[0])", again) else START)
    poll(d, "the second archive", lambda: d.run("return window.__vellumarkAutomation.store.getState().outputZipFile") == second
         and d.run(PAGE_STATE) == "success",
         lambda: f"; page state {d.run(PAGE_STATE)!r}; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    with zipfile.ZipFile(second) as archive:
        names = archive.namelist()
    traces = [name for name in names if "behavior_pack" in name]
    expect(not traces, f"the second archive holds the deleted pack: {traces!r}")
    check_archive(second, "world")
    validate_package(second)


STEPS = {
    "packaging": [
        ("the save dialog is answered by the test hook", check_dialog_hook_answers, 30),
        *[(f"a {kind} project packaged from the package page", packaged_kind(kind), 150) for kind in KINDS],
        ("the analytics host received every packaged type", check_analytics_received, 30),
        ("a zip whose folder does not exist says the folder is gone", check_failed_zip, 60),
        ("a cancelled save dialog removes only the artwork folders", check_cancelled_dialog, 90),
        ("an imported add-on keeps all its packs, and an edit made while it is packaged", check_imported_addon_packaged, 180),
        ("packaging again onto a full disk keeps the earlier archive and says why", check_full_disk_keeps_earlier_archive, 150),
    ],
    "packaging edits": [
        ("the save dialog is answered by the test hook", check_dialog_hook_answers, 30),
        ("skins deleted and reordered while the archive's answer is held", check_skin_edits_while_held, 180),
        ("a deleted behavior pack leaves the next archive", check_reset_pack_leaves_the_archive, 240),
    ],
    "packaging with a silent analytics host": [
        ("the save dialog is answered by the test hook", check_dialog_hook_answers, 30),
        ("a hanging analytics host does not hold the success page", check_silent_host_holds_nothing, 150),
    ],
}
