"""Importing existing packs through the import dialog, as a creator would: each kind of pack
becomes a project of the right type with its files in the package tree, and hostile archives
are refused without writing anything outside the project."""

import json
import os
import shutil
import subprocess
import time
import zipfile

from checks.common import app_data, stored_projects, web_log_tail
from checks.creator_steps import (FILL, content_of_archive, fill_project, found_items, manifest, open_import_dialog,
                                  output_path, package_by_click, pick, png, press, project_of, write_tree)
from driver import answer_next_dialog, expect, poll

BP_UUID = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a41"
RP_UUID = "7a2b3c4d-5e6f-4a70-9b8c-0d1e2f3a4b52"
WORLD_UUID = "8b3c4d5e-6f70-4b81-8c9d-1e2f3a4b5c63"
SKIN_UUID = "9c4d5e6f-7081-4c92-9dae-2f3a4b5c6d74"


def addon_files(top=""):
    return {
        f"{top}MyBP/manifest.json": manifest("Helper Behaviors", "data", BP_UUID),
        f"{top}MyBP/pack_icon.png": png(64, 64),
        f"{top}MyBP/scripts/main.js": "import { world } from '@minecraft/server';\n",
        f"{top}MyBP/texts/en_US.lang": "pack.name=Helper Behaviors\npack.description=Helps = a lot\n",
        f"{top}MyRP/manifest.json": manifest("Helper Resources", "resources", RP_UUID),
        f"{top}MyRP/pack_icon.png": png(64, 64),
        f"{top}MyRP/textures/blocks/helper.png": png(16, 16),
    }


TEXTURE_FILES = {
    "manifest.json": manifest("Shiny Blocks", "resources", RP_UUID),
    "pack_icon.png": png(64, 64),
    "textures/blocks/stone.png": png(16, 16, (120, 120, 120, 255)),
    "texts/en_US.lang": "pack.name=Shiny Blocks\npack.description=Blocks that shine\n",
}

WORLD_FILES = {
    "level.dat": b"\x0a\x00\x00\x00" + b"\x00" * 60,
    "levelname.txt": "Floating Island",
    "db/CURRENT": "MANIFEST-000001\n",
    "db/000003.log": b"\x00" * 32,
    "world_icon.jpeg": b"\xff\xd8\xff\xe0" + b"\x00" * 60 + b"\xff\xd9",
    "manifest.json": manifest("Floating Island", "world_template", WORLD_UUID, {"lock_template_options": True, "base_game_version": [1, 20, 0]}),
    "texts/en_US.lang": "pack.name=Floating Island\npack.description=An island in the sky\n",
    "world_behavior_packs.json": json.dumps([{"pack_id": BP_UUID, "version": [1, 0, 0]}]),
    "world_resource_packs.json": json.dumps([{"pack_id": RP_UUID, "version": [1, 0, 0]}]),
    "behavior_packs/IslandBP/manifest.json": manifest("Island Behaviors", "data", BP_UUID),
    "resource_packs/IslandRP/manifest.json": manifest("Island Resources", "resources", RP_UUID),
    "resource_packs/IslandRP/textures/blocks/cloud.png": png(16, 16, (250, 250, 250, 255)),
}

SKINS_JSON = json.dumps({
    "skins": [
        {"localization_name": "sky_pilot", "geometry": "geometry.humanoid.custom", "texture": "sky_pilot.png", "type": "free"},
        {"localization_name": "sky_runner", "geometry": "geometry.humanoid.customSlim", "texture": "sky_runner.png", "type": "paid"},
    ],
    "serialize_name": "SkyCrew",
    "localization_name": "SkyCrew",
}, indent=4)

SKIN_FILES = {
    "SkyCrew/Content/skin_pack/manifest.json": manifest("SkyCrew", "skin_pack", SKIN_UUID),
    "SkyCrew/Content/skin_pack/skins.json": SKINS_JSON,
    "SkyCrew/Content/skin_pack/texts/en_US.lang": "skinpack.SkyCrew=Sky Crew\nskin.SkyCrew.sky_pilot=Sky Pilot\nskin.SkyCrew.sky_runner=Sky Runner\n",
    "SkyCrew/Content/skin_pack/texts/languages.json": json.dumps(["en_US"]),
    "SkyCrew/Content/skin_pack/sky_pilot.png": png(64, 64, (30, 90, 200, 255)),
    "SkyCrew/Content/skin_pack/sky_runner.png": png(64, 64, (200, 30, 90, 255)),
    "SkyCrew/Marketing Art/SkyCrew_MarketingKeyArt.jpg": b"\xff\xd8\xff\xe0" + b"\x00" * 60 + b"\xff\xd9",
}


def python_zip(path, files, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as archive:
        for name, content in files.items():
            archive.writestr(name, content)
    return path


def info_zip(path, files, work):
    """Zipped by Info-ZIP from a folder, with its folder entries, as creators' tools do."""
    tree = os.path.join(work, os.path.basename(path) + ".tree")
    write_tree(tree, files)
    subprocess.run(["zip", "-q", "-r", path, "."], cwd=tree, check=True)
    shutil.rmtree(tree)
    return path


def data_folder(ctx):
    folder = os.path.join(ctx["tmp"], "import-data")
    os.makedirs(folder, exist_ok=True)
    return folder


def import_and_check(d, ctx, name, path, items, pack_type, files, folder=False, check=None):
    before = {project_name for project_name, _ in stored_projects(ctx)}
    open_import_dialog(d)
    pick(d, path, folder)
    found = found_items(d)
    expect(found == items, f"{name}: the dialog lists {found!r}, expected {items!r}")
    d.screenshot(f"import-dialog-{name}")
    press(d, "Import")
    d.wait_for("return location.pathname === '/project/art/' && !document.querySelector('.import-dialog')", f"{name}: the art page")
    uuid, project = project_of(d, ctx, before, pack_type)
    out = app_data(ctx, "Projects", uuid, "out")
    missing = [file for file in files if not os.path.isfile(os.path.join(out, file))]
    expect(not missing, f"{name}: not in the package tree: {missing!r}; tree: {sorted(os.listdir(out)) if os.path.isdir(out) else None!r}")
    expect(not os.path.exists(app_data(ctx, "Projects", uuid, "import-staging")), f"{name}: the staging folder is left behind")
    expect(project.get("creationType") == "import", f"{name}: creationType {project.get('creationType')!r}")
    if check:
        check(project)


def check_addon(d, ctx):
    path = python_zip(os.path.join(data_folder(ctx), "Helper Kit.mcaddon"), addon_files())

    def fields(project):
        addon = project.get("addonPack") or {}
        expect(addon.get("behaviorPack", {}).get("manifest", {}).get("header", {}).get("uuid") == BP_UUID, f"behavior pack manifest: {addon.get('behaviorPack')!r}")
        expect(addon.get("resourcePack", {}).get("manifest", {}).get("header", {}).get("name") == "Helper Resources", "resource pack manifest name")
        texts = addon.get("behaviorPack", {}).get("texts") or [{}]
        expect(texts[0].get("packDescription") == "Helps = a lot", f"a value holding '=' is kept whole: {texts!r}")
    import_and_check(d, ctx, "mcaddon", path, ["behaviorPack", "resourcePack"], "add_on",
                     ["Content/behavior_packs/MyBP/manifest.json", "Content/behavior_packs/MyBP/scripts/main.js",
                      "Content/resource_packs/MyRP/textures/blocks/helper.png"], check=fields)


def check_bzip2_addon(d, ctx):
    # Every entry bzip2: the page cannot inflate the manifests or texts itself.
    path = python_zip(os.path.join(data_folder(ctx), "Packed Kit.mcaddon"), addon_files(), zipfile.ZIP_BZIP2)

    def fields(project):
        addon = project.get("addonPack") or {}
        expect(addon.get("resourcePack", {}).get("manifest", {}).get("header", {}).get("name") == "Helper Resources", f"resource pack: {addon.get('resourcePack')!r}")
        texts = addon.get("behaviorPack", {}).get("texts") or [{}]
        expect(texts[0].get("packName") == "Helper Behaviors", f"behavior pack texts: {texts!r}")
    import_and_check(d, ctx, "mcaddon-bzip2", path, ["behaviorPack", "resourcePack"], "add_on",
                     ["Content/behavior_packs/MyBP/manifest.json", "Content/behavior_packs/MyBP/scripts/main.js",
                      "Content/resource_packs/MyRP/textures/blocks/helper.png"], check=fields)


def check_texture_pack(d, ctx):
    path = info_zip(os.path.join(data_folder(ctx), "Shiny Blocks.mcpack"), TEXTURE_FILES, data_folder(ctx))

    def fields(project):
        texture = project.get("texturePack") or {}
        expect(texture.get("manifest", {}).get("header", {}).get("uuid") == RP_UUID, f"texture manifest: {texture.get('manifest')!r}")
        expect(texture.get("texts", [{}])[0].get("packName") == "Shiny Blocks", f"texture texts: {texture.get('texts')!r}")
    import_and_check(d, ctx, "mcpack", path, ["texturePack"], "texture",
                     ["Content/resource_packs/Shiny Blocks/manifest.json", "Content/resource_packs/Shiny Blocks/textures/blocks/stone.png"],
                     check=fields)


def check_world(d, ctx):
    path = python_zip(os.path.join(data_folder(ctx), "Floating Island.mcworld"), WORLD_FILES)

    def fields(project):
        world = project.get("worldPack") or {}
        expect(world.get("world", {}).get("manifest", {}).get("header", {}).get("uuid") == WORLD_UUID, f"world manifest: {world.get('world')!r}")
        expect(world.get("behaviorPack") and world.get("resourcePack"), f"the world's packs: {sorted(world)!r}")
    import_and_check(d, ctx, "mcworld", path, ["worldPack", "behaviorPack", "resourcePack"], "world",
                     ["Content/world_template/level.dat", "Content/world_template/db/CURRENT",
                      "Content/world_template/behavior_packs/IslandBP/manifest.json",
                      "Content/world_template/resource_packs/IslandRP/textures/blocks/cloud.png"], check=fields)


def check_skin_pack(d, ctx):
    path = info_zip(os.path.join(data_folder(ctx), "SkyCrew.zip"), SKIN_FILES, data_folder(ctx))

    def fields(project):
        skins = (project.get("skinPack") or {}).get("skinList") or []
        listed = [(skin.get("name"), skin.get("model"), skin.get("price")) for skin in skins]
        expect(listed == [("Sky Pilot", "default", "free"), ("Sky Runner", "slim", "paid")], f"skins: {listed!r}")
        expect((project.get("arts") or {}).get("keyArt", {}).get("path") == "Marketing Art/SkyCrew_MarketingKeyArt.jpg", f"key art: {project.get('arts')!r}")
    import_and_check(d, ctx, "skin-pack", path, ["skinPack", "arts"], "skin",
                     ["Content/skin_pack/skins.json", "Content/skin_pack/sky_pilot.png", "Marketing Art/SkyCrew_MarketingKeyArt.jpg"],
                     check=fields)


def check_folder(d, ctx):
    folder = os.path.join(data_folder(ctx), "Helper Kit Folder")
    write_tree(folder, addon_files())
    import_and_check(d, ctx, "folder", folder, ["behaviorPack", "resourcePack"], "add_on",
                     ["Content/behavior_packs/MyBP/manifest.json", "Content/resource_packs/MyRP/textures/blocks/helper.png"], folder=True)


def hostile_refused(d, ctx, name, path):
    canary = os.path.join(ctx["env"]["XDG_DATA_HOME"], "canary.txt")
    with open(canary, "w") as out:
        out.write("untouched")
    outside_before = sorted(os.listdir(ctx["env"]["XDG_DATA_HOME"]))
    before = {project_name for project_name, _ in stored_projects(ctx)}
    open_import_dialog(d)
    pick(d, path)
    message = d.wait_for("const e = document.querySelector('.import-dialog [role=alert]'); return e ? e.textContent : null",
                         f"{name}: the dialog's refusal")
    expect("outside" in message, f"{name}: the refusal says {message!r}")
    d.screenshot(f"import-dialog-{name}")
    disabled = d.run("return [...document.querySelectorAll('.import-dialog button')].find(b => b.textContent.trim() === 'Import').disabled")
    expect(disabled, f"{name}: Import can be pressed")
    time.sleep(0.5)
    with open(canary) as stored:
        expect(stored.read() == "untouched", f"{name}: the canary changed")
    expect(sorted(os.listdir(ctx["env"]["XDG_DATA_HOME"])) == outside_before, f"{name}: files appeared next to the application data")
    added = [project_name for project_name, _ in stored_projects(ctx) if project_name not in before]
    expect(not added and not any(os.path.exists(os.path.join(ctx["env"]["XDG_DATA_HOME"], leaked)) for leaked in ("outside.png", "manifest.json")),
           f"{name}: something was written: {added!r}")


def check_hostile_skin_texture(d, ctx):
    files = dict(SKIN_FILES)
    files["SkyCrew/Content/skin_pack/skins.json"] = json.dumps({
        "skins": [{"localization_name": "thief", "geometry": "geometry.humanoid.custom", "texture": "../../../../outside.png", "type": "free"}],
        "serialize_name": "SkyCrew", "localization_name": "SkyCrew"})
    hostile_refused(d, ctx, "hostile-skin-texture", python_zip(os.path.join(data_folder(ctx), "Thief Skins.zip"), files))


def check_hostile_manifest(d, ctx):
    path = os.path.join(data_folder(ctx), "Climber.mcpack")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("Climber/../../../manifest.json", manifest("Climber", "resources", RP_UUID))
        archive.writestr("Climber/textures/a.png", png(16, 16))
    hostile_refused(d, ctx, "hostile-manifest", path)


def check_world_with_only_resource_pack(d, ctx):
    files = {name: content for name, content in WORLD_FILES.items()
             if not name.startswith("behavior_packs/") and name not in ("manifest.json", "world_behavior_packs.json")}
    path = python_zip(os.path.join(data_folder(ctx), "Cloud Island.mcworld"), files)

    def fields(project):
        expect(project.get("texturePack") is None, f"the world's own pack became a texture pack: {project.get('texturePack')!r}")
        world = project.get("worldPack") or {}
        expect(world.get("resourcePack"), f"the world's resource pack: {sorted(world)!r}")
        out = app_data(ctx, "Projects", project["uuid"], "out")
        expect(not os.path.exists(os.path.join(out, "Content", "resource_packs")), "files went to Content/resource_packs")
    import_and_check(d, ctx, "mcworld-resource-pack-only", path, ["worldPack", "resourcePack"], "world",
                     ["Content/world_template/level.dat", "Content/world_template/db/CURRENT",
                      "Content/world_template/resource_packs/IslandRP/manifest.json",
                      "Content/world_template/resource_packs/IslandRP/textures/blocks/cloud.png"], check=fields)


def commented(manifest_text):
    """A manifest as creators write them by hand: comments of both kinds."""
    lines = manifest_text.split("\n")
    return "// written by hand\n/* the header\n   and the modules */\n" + "\n".join(
        line + "  // the format" if '"format_version"' in line else line for line in lines)


def check_commented_addon(d, ctx):
    files = {name: commented(content) if name.endswith("manifest.json") else content for name, content in addon_files().items()}
    path = python_zip(os.path.join(data_folder(ctx), "Commented Kit.mcaddon"), files)

    def fields(project):
        addon = project.get("addonPack") or {}
        expect(addon.get("behaviorPack", {}).get("manifest", {}).get("header", {}).get("uuid") == BP_UUID, f"behavior pack manifest: {addon.get('behaviorPack')!r}")
        expect(addon.get("resourcePack", {}).get("manifest", {}).get("header", {}).get("uuid") == RP_UUID, "resource pack manifest")
    import_and_check(d, ctx, "mcaddon-commented", path, ["behaviorPack", "resourcePack"], "add_on",
                     ["Content/behavior_packs/MyBP/manifest.json", "Content/resource_packs/MyRP/textures/blocks/helper.png"], check=fields)


def check_folder_link_out(d, ctx):
    secret = os.path.join(data_folder(ctx), "private-notes.txt")
    with open(secret, "w") as out:
        out.write("pack.name=my private notes\n")
    folder = os.path.join(data_folder(ctx), "Linked Blocks")
    write_tree(folder, {name: content for name, content in TEXTURE_FILES.items() if not name.startswith("texts/")})
    os.makedirs(os.path.join(folder, "texts"), exist_ok=True)
    os.symlink(secret, os.path.join(folder, "texts", "en_US.lang"))

    def fields(project):
        with open(app_data(ctx, "Projects", project["uuid"], "project.json")) as stored:
            expect("private notes" not in stored.read(), "the linked file's lines are in project.json")
        out = app_data(ctx, "Projects", project["uuid"], "out")
        copied = [os.path.join(f, n) for f, _d, names in os.walk(out) for n in names if n == "en_US.lang"]
        expect(not copied, f"the link was copied into the package tree: {copied!r}")
    import_and_check(d, ctx, "folder-link-out", folder, ["texturePack"], "texture",
                     ["Content/resource_packs/Linked Blocks/manifest.json"], folder=True, check=fields)


def refusal_of(d, name, path):
    open_import_dialog(d)
    pick(d, path)
    message = d.wait_for("const e = document.querySelector('.import-dialog [role=alert]'); return e ? e.textContent : null",
                         f"{name}: the dialog's refusal")
    d.screenshot(f"import-dialog-{name}")
    return message


def session_files(ctx):
    found = []
    for folder, _dirs, files in os.walk(app_data(ctx)):
        found += [os.path.join(folder, f) for f in files if f in ("session.json", "project.json")]
    return found


def check_deep_manifest_refused(d, ctx):
    path = os.path.join(data_folder(ctx), "Deep.mcpack")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("manifest.json", "[" * 20000 + "]" * 20000)
    expect(os.path.getsize(path) < 1024, f"the deep archive is {os.path.getsize(path)} bytes")
    before = {project_name for project_name, _ in stored_projects(ctx)}
    message = refusal_of(d, "deep-manifest", path)
    expect("nested too deep" in message, f"the refusal says {message!r}")
    # A save after the refusal: the session holds nothing of the pick.
    d.run("window.__vellumarkAutomation && window.__vellumarkAutomation.store.getState().saveAllData && window.__vellumarkAutomation.store.getState().saveAllData()")
    time.sleep(1)
    sizes = {file: os.path.getsize(file) for file in session_files(ctx)}
    expect(all(size < 200_000 for size in sizes.values()), f"session and project files grew: {sizes!r}")
    added = [project_name for project_name, _ in stored_projects(ctx) if project_name not in before]
    expect(not added, f"a refused pick made projects {added!r}")


# The fill of the packaging checks, with the records of every pack type: a new project of a
# combined type holds only some of them, the rest come from imports, so defaults are taken here.
ROUND_TRIP_FILL = FILL.replace(
    """  if (type === "mashup") { await store.getState().createProject("dynamic_world"); await store.getState().createProject("mashup"); }
  else await store.getState().createProject(type);
  const project = structuredClone({ ...store.getState().project, arts: null });""",
    """  await store.getState().createProject("mashup");
  const m = store.getState().project;
  const defaults = { worldPack: structuredClone(m.worldPack), skinPack: structuredClone(m.skinPack), texturePack: structuredClone(m.texturePack) };
  await store.getState().createProject(null);
  await store.getState().createProject("dynamic_world");
  defaults.dynamicWorldPack = structuredClone(store.getState().project.dynamicWorldPack);
  await store.getState().createProject(null);
  await store.getState().createProject(type);
  const project = structuredClone({ ...store.getState().project, arts: null });
  const needs = {
    worldPack: ["world", "world_skin", "world_texture", "mashup"],
    dynamicWorldPack: ["dynamic_world", "dynamic_world_skin", "dynamic_world_texture"],
    skinPack: ["skin", "world_skin", "dynamic_world_skin", "texture_skin", "mashup"],
    texturePack: ["texture", "world_texture", "dynamic_world_texture", "texture_skin", "mashup"],
  };
  for (const [field, types] of Object.entries(needs)) project[field] = types.includes(type) ? (project[field] ?? defaults[field]) : null;""")
assert ROUND_TRIP_FILL != FILL, "the packaging fill changed: the round trip's fill no longer applies"

ROUND_TRIP_TYPES = ["world_texture", "dynamic_world_texture", "world", "dynamic_world", "texture", "skin", "add_on",
                    "world_skin", "dynamic_world_skin", "texture_skin", "mashup"]


def content_of_tree(out):
    found = {}
    for folder, _dirs, files in os.walk(os.path.join(out, "Content")):
        for file in files:
            full = os.path.join(folder, file)
            with open(full, "rb") as stored:
                found[os.path.relpath(full, out).replace(os.sep, "/")] = stored.read()
    return found


def pack_facts(project):
    """What a creator typed, per pack: names, descriptions, versions; and the skins' names."""
    facts = {}
    world = project.get("worldPack") or project.get("dynamicWorldPack")
    parts = {"world": (world or {}).get("world"), "texture": project.get("texturePack"),
             "behavior": (project.get("addonPack") or {}).get("behaviorPack"), "resource": (project.get("addonPack") or {}).get("resourcePack")}
    for part, pack in parts.items():
        if not pack:
            continue
        header = pack.get("manifest", {}).get("header", {})
        english = next((t for t in pack.get("texts", []) if t.get("packTextLanguage") == "en_US.lang"), {})
        facts[part] = (english.get("packName"), english.get("packDescription"), header.get("uuid"), header.get("version"),
                       header.get("base_game_version"), header.get("min_engine_version"))
    skins = (project.get("skinPack") or {}).get("skinList")
    if skins is not None:
        facts["skins"] = [(skin.get("name"), skin.get("model"), skin.get("price")) for skin in skins]
    return facts


def round_trip(kind):
    def check(d, ctx):
        fill_project(d, kind, ROUND_TRIP_FILL)
        target = output_path(ctx, f"round-trip-{kind}.zip")
        package_by_click(d, ctx, kind, target)
        # Taken once packaged: the run gives the packs their identifiers.
        sent = pack_facts(d.run("return JSON.parse(JSON.stringify(window.__vellumarkAutomation.store.getState().project))"))
        packaged = content_of_archive(target)
        expect(packaged, f"{kind}: the package holds no Content")
        before = {project_name for project_name, _ in stored_projects(ctx)}
        open_import_dialog(d)
        pick(d, target)
        found_items(d)
        d.screenshot(f"import-dialog-round-trip-{kind}")
        press(d, "Import")
        d.wait_for("return location.pathname === '/project/art/' && !document.querySelector('.import-dialog')", f"{kind}: the art page")
        uuid, project = project_of(d, ctx, before, kind)
        out = app_data(ctx, "Projects", uuid, "out")
        tree = content_of_tree(out)
        differ = sorted(name for name in set(packaged) | set(tree) if packaged.get(name) != tree.get(name))
        expect(not differ, f"{kind}: files under Content differ: {differ[:10]!r}")
        back = pack_facts(project)
        expect(back == sent, f"{kind}: came back as {back!r}, went out as {sent!r}")
    return check


def check_piped_folder(d, ctx):
    """A picked folder whose manifest is a named pipe: nothing ever writes to it."""
    folder = os.path.join(data_folder(ctx), "Piped Pack")
    write_tree(folder, {"textures/blocks/a.png": png(16, 16)})
    pipe = os.path.join(folder, "manifest.json")
    if not os.path.exists(pipe):
        os.mkfifo(pipe)
    open_import_dialog(d)
    started = time.monotonic()
    pick(d, folder, folder=True)
    shown = d.wait_for("const e = document.querySelector('.import-dialog [role=alert]'); return e ? e.textContent : null",
                       "the dialog's error for the pipe")
    took = time.monotonic() - started
    d.screenshot("import-dialog-piped-folder")
    expect(took < 5, f"the error took {took:.1f} s")
    # The window answers at once: a script runs and a click reaches the page.
    started = time.monotonic()
    expect(d.run("return 1 + 1") == 2, "the page does not run scripts")
    expect(time.monotonic() - started < 1, "the page took over a second to answer")
    disabled = d.run("return [...document.querySelectorAll('.import-dialog button')].find(b => b.textContent.trim() === 'Import')?.disabled ?? true")
    expect(disabled, f"Import can be pressed after {shown!r}")


STEPS = {
    "importing": [
        # The first step also waits for the window's first page.
        ("an .mcaddon with a behavior and a resource pack imported", check_addon, 90),
        ("an .mcaddon whose entries are all bzip2 imported", check_bzip2_addon, 60),
        ("an .mcpack texture pack imported", check_texture_pack, 60),
        ("an .mcworld with packs imported", check_world, 60),
        ("a skin pack archive imported", check_skin_pack, 60),
        ("a pack folder imported", check_folder, 60),
        ("a skin list leading outside refused", check_hostile_skin_texture, 45),
        ("a manifest under a parent folder refused", check_hostile_manifest, 45),
        ("an .mcworld with only a resource pack stays a world", check_world_with_only_resource_pack, 60),
        ("an .mcaddon whose manifests carry comments imported", check_commented_addon, 60),
        ("a 1 KB archive nested 20,000 deep refused", check_deep_manifest_refused, 45),
        ("a folder whose language file links outside it imported without it", check_folder_link_out, 60),
        ("a folder whose manifest is a named pipe shows an error and the window answers", check_piped_folder, 45),
    ],
    "import round trip": [(f"a {kind} package imported again comes back the same", round_trip(kind), 150) for kind in ROUND_TRIP_TYPES],
}


LANG_UUID = "7a2b3c4d-5e6f-4a70-9b8c-0d1e2f3a4b60"


def lang_table(language, pairs=400):
    return "".join(f"tile.block_{index}.name={language} block {index}\n" for index in range(pairs))


# A first language without a name, as the game's own resource pack has it, and the others with
# their own names and tables.
LANG_FILES = {
    "manifest.json": manifest("pack.name", "resources", LANG_UUID),
    "texts/languages.json": json.dumps(["bg_BG", "de_DE", "en_US"]),
    "texts/bg_BG.lang": lang_table("bg"),
    "texts/de_DE.lang": "pack.name=Polyglott\r\npack.description=Viele Sprachen\r\n" + lang_table("de").replace("\n", "\r\n"),
    "texts/en_US.lang": lang_table("en") + "pack.name=Polyglot\npack.description=Many languages\n",
    "textures/blocks/stone.png": png(16, 16),
}


def lang_pairs(text):
    return [line.rstrip("\r") for line in text.split("\n") if "=" in line and not line.startswith(("pack.name=", "pack.description="))]


def check_languages_kept(d, ctx):
    path = python_zip(os.path.join(data_folder(ctx), "Polyglot.mcpack"), LANG_FILES)

    def fields(project):
        texts = project["texturePack"]["texts"]
        expect([(t["packTextLanguage"], t["packName"]) for t in texts] == [("bg_BG.lang", ""), ("de_DE.lang", "Polyglott"), ("en_US.lang", "Polyglot")],
               f"the texts: {[(t['packTextLanguage'], t['packName']) for t in texts]!r}")
        expect(all(t["translations"] == [] for t in texts), "the project holds the pack's translation tables")
    import_and_check(d, ctx, "languages", path, ["texturePack"], "texture",
                     ["Content/resource_packs/Polyglot/texts/bg_BG.lang", "Content/resource_packs/Polyglot/textures/blocks/stone.png"], check=fields)
    for _ in range(4):
        if d.run("return location.pathname") == "/project/texture-pack/":
            break
        d.click(".project-frame__nav--forward")
        time.sleep(0.3)
    d.wait_for("return location.pathname === '/project/texture-pack/' && !!document.querySelector('#texture-rpName')", "the texture-pack page")
    shown = d.run("return document.querySelector('#texture-rpName').value")
    expect(shown == "Polyglot", f"the page shows {shown!r}, not the English name")
    element = d.find("#texture-rpName")
    d.cmd("POST", f"/element/{element}/clear", {})
    d.cmd("POST", f"/element/{element}/value", {"text": "Polyglot Plus"})
    expect(d.run("return document.querySelector('#texture-rpName').value") == "Polyglot Plus", "the typed name is not shown")
    d.screenshot("texture-page-languages-typed")
    target = os.path.join(data_folder(ctx), "Polyglot package.zip")
    answer_next_dialog(d, target, "save")
    d.click('[data-menu="file"]')
    d.wait_for("return !!document.querySelector('[data-action=\"saveUnfinishedPackage\"]')", "the File menu")
    d.click('[data-action="saveUnfinishedPackage"]')
    poll(d, "the unfinished package", lambda: os.path.isfile(target) and zipfile.is_zipfile(target),
         lambda: f"; web log: {web_log_tail(ctx)!r}")
    time.sleep(1)
    with zipfile.ZipFile(target) as archive:
        langs = {name.split("/")[-1]: archive.read(name).decode() for name in archive.namelist() if name.endswith(".lang")}
    expect(sorted(langs) == ["bg_BG.lang", "de_DE.lang", "en_US.lang"], f"language files in the package: {sorted(langs)!r}")
    for name, text in langs.items():
        kept = lang_pairs(text)
        original = lang_pairs(LANG_FILES[f"texts/{name}"])
        expect(kept == original, f"{name}: {len(original)} pairs went in, {len(kept)} came out")
    # The texture-pack page names the pack in every language, each file keeping its line ends.
    expect("pack.name=Polyglot Plus\n" in langs["en_US.lang"], f"the typed name is not in en_US.lang: {langs['en_US.lang'][-120:]!r}")
    expect("pack.name=Polyglot Plus\r\n" in langs["de_DE.lang"], f"the typed name is not in de_DE.lang: {langs['de_DE.lang'][:120]!r}")
    expect("pack.name=Polyglot Plus" in langs["bg_BG.lang"], "the typed name is not in bg_BG.lang")


STEPS["importing"].append(("a pack of several languages imported, named and packaged with every pair", check_languages_kept, 120))
