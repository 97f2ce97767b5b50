"""Packs in the shapes creators download them (DESIGN.md section 8), each made here: imported
through the import dialog with the real file chooser, its names read on its pages, its art
dropped on the art page, packaged by clicks, and the archive's "Content" compared with the pick
file by file; the validator reads each package.

What may differ between a pick and its package: manifests, pack and world icons, and the
"pack.name"/"pack.description" lines of language files (a pack named only in its manifest gets
a language file holding just those lines); what packing leaves out of every package (a world's
"level.dat_old") may be missing. Everything else arrives as it was picked; a skin
pack, whose list, language file and skin files packaging writes under names of its own, by what
the game shows of it, and a world's pack lists by the packs they name."""

import base64
import contextlib
import io
import json
import os
import shutil
import struct
import time
import zipfile
import zlib

from checks import art, creator_steps, packaging
from checks.common import app_data, stored_projects, web_log_path, web_log_tail
from checks.creator_steps import content_of_archive, open_import_dialog, pick, png, press, project_of, write_tree
from driver import SHOTS, StepFailed, answer_next_dialog, expect, invoke, poll

# Shapes whose faults are known and not mended yet: they run only when E2E_REAL_PACKS names them
# (comma-separated; "all" runs every shape). Each one goes once its check passes.
HELD_BACK_SHAPES = []


def uuid_of(number):
    return f"5e1f0000-0000-4000-8000-{number:012x}"


def manifest(name, description, module, number):
    header = {"name": name, "description": description, "uuid": uuid_of(number), "version": [1, 0, 0],
              "min_engine_version": [1, 21, 0]}
    modules = [{"type": module, "uuid": uuid_of(number + 1), "version": [1, 0, 0]}]
    return json.dumps({"format_version": 2, "header": header, "modules": modules}, indent=4)


def texts(name, description):
    return f"pack.name={name}\npack.description={description}\n"


def behavior_pack(name, number, named_in_texts=True, marker="hello"):
    """A behavior pack with a function and a recipe; named in its texts or only in its manifest."""
    files = {
        "manifest.json": manifest("pack.name" if named_in_texts else name,
                                  "pack.description" if named_in_texts else f"{name}, made for builders", "data", number),
        "pack_icon.png": png(64, 64, (10 + number % 200, 120, 200, 255)),
        f"functions/{marker}.mcfunction": f"say {marker}\n",
        f"recipes/{marker}_block.json": json.dumps({
            "format_version": "1.20.10",
            "minecraft:recipe_shapeless": {"description": {"identifier": f"real:{marker}_block"}, "tags": ["crafting_table"],
                                           "ingredients": [{"item": "minecraft:dirt"}], "result": {"item": "minecraft:stone"}}}, indent=2),
    }
    if named_in_texts:
        files["texts/en_US.lang"] = texts(name, f"{name}, made for builders")
        files["texts/languages.json"] = json.dumps(["en_US"])
    return files


def resource_pack(name, number, named_in_texts=True, marker="helper"):
    files = {
        "manifest.json": manifest("pack.name" if named_in_texts else name,
                                  "pack.description" if named_in_texts else f"How {name} looks", "resources", number),
        "pack_icon.png": png(64, 64, (90, 200, 10 + number % 200, 255)),
        f"textures/blocks/{marker}.png": png(16, 16, (240, 200, 20 + number % 200, 255)),
    }
    if named_in_texts:
        files["texts/en_US.lang"] = texts(name, f"How {name} looks")
        files["texts/languages.json"] = json.dumps(["en_US"])
    return files


def skin_png(seed, slim=False):
    """A 64x64 skin opaque exactly where the layout uses pixels, so packaging has nothing to clear."""
    raw = bytearray()
    for y in range(64):
        raw.append(0)
        for x in range(64):
            used = packaging.mask_uses(x, y, slim)
            raw += bytes((seed * 40 % 256, x * 4, y * 4, 255)) if used else bytes(4)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


SKINS = [("sky_pilot", "Sky Pilot", "free", False), ("sky_runner", "Sky Runner", "free", True),
         ("sky_guard", "Sky Guard", "paid", False), ("sky_smith", "Sky Smith", "paid", False),
         ("sky_scout", "Sky Scout", "paid", True), ("sky_chief", "Sky Chief", "paid", False)]


def skin_pack():
    """A skin pack as its makers publish it: everything at the root, names in its language file."""
    skins = [{"localization_name": key, "geometry": "geometry.humanoid." + ("customSlim" if slim else "custom"),
              "texture": f"{key}.png", "type": price} for key, _name, price, slim in SKINS]
    files = {
        "manifest.json": json.dumps({"format_version": 1, "header": {"name": "pack.name", "uuid": uuid_of(0x500), "version": [1, 2, 0]},
                                     "modules": [{"type": "skin_pack", "uuid": uuid_of(0x501), "version": [1, 2, 0]}]}, indent=4),
        "skins.json": json.dumps({"skins": skins, "serialize_name": "SkyCrew", "localization_name": "SkyCrew"}, indent=4),
        "texts/en_US.lang": "skinpack.SkyCrew=Sky Crew\n" + "".join(f"skin.SkyCrew.{key}={name}\n" for key, name, _p, _s in SKINS),
        "texts/languages.json": json.dumps(["en_US"]),
    }
    for index, (key, _name, _price, slim) in enumerate(SKINS):
        files[f"{key}.png"] = skin_png(index + 1, slim)
    return files


def world_files(name, jpeg, packs=()):
    files = {
        "levelname.txt": name,
        "level.dat": creator_steps.level_dat(name),
        "level.dat_old": creator_steps.level_dat(name),
        # The database as the game leaves a world it has not saved into yet: its log is empty.
        "db/CURRENT": "MANIFEST-000001\n",
        "db/LOG": "2025/05/01-12:00:00.000000 7f00 Recovering log #3\n",
        "db/000003.log": b"",
        "world_icon.jpeg": jpeg,
    }
    lists = {"behavior_packs": [], "resource_packs": []}
    for kind, folder, pack in packs:
        header = json.loads(pack["manifest.json"])["header"]
        lists[kind].append({"pack_id": header["uuid"], "version": header["version"]})
        files.update({f"{kind}/{folder}/{rel}": content for rel, content in pack.items()})
    if lists["behavior_packs"]:
        files["world_behavior_packs.json"] = json.dumps(lists["behavior_packs"], indent=2)
    if lists["resource_packs"]:
        files["world_resource_packs.json"] = json.dumps(lists["resource_packs"], indent=2)
    return files


def zip_files(path, files, separator="/"):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            info = zipfile.ZipInfo(name.replace("/", separator), date_time=(2025, 5, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, content)
    return path


def zipped(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            archive.writestr(name, content)
    return buffer.getvalue()


class Pack:
    """One pack of a pick: where it lands in "Content", its files, and the name it carries."""

    def __init__(self, kind, files, name, description=None):
        self.kind, self.files, self.name, self.description = kind, files, name, description


def shape_skin_pack(folder, ctx):
    files = skin_pack()
    path = zip_files(os.path.join(folder, "SkyCrew.mcpack"), files)
    return dict(path=path, items=["skinPack"], pack_type="skin", packs=[Pack("skin_pack", files, "Sky Crew")])


def shape_inner_packs(folder, ctx):
    bp, rp = behavior_pack("Helper Behaviors", 0x100), resource_pack("Helper Looks", 0x110)
    path = zip_files(os.path.join(folder, "Helper Kit.mcaddon"),
                     {"Helper Kit BP.mcpack": zipped(bp), "Helper Kit RP.mcpack": zipped(rp)})
    return dict(path=path, items=["behaviorPack", "resourcePack"], pack_type="add_on",
                packs=[Pack("behavior_packs", bp, "Helper Behaviors"), Pack("resource_packs", rp, "Helper Looks")])


def manifest_named(folder, with_texts):
    bp = behavior_pack("Ore Tools", 0x200, named_in_texts=False, marker="ore")
    rp = resource_pack("Ore Tools Looks", 0x210, named_in_texts=False, marker="ore")
    if with_texts:
        # Texts of its own, but no name: the name stays in the manifest.
        bp["texts/en_US.lang"] = "item.real:ore_pick.name=Ore Pick\n"
        bp["texts/languages.json"] = json.dumps(["en_US"])
        rp["texts/en_US.lang"] = "tile.real:ore_block.name=Ore Block\n"
        rp["texts/languages.json"] = json.dumps(["en_US"])
    name = "Ore Tools with texts.mcaddon" if with_texts else "Ore Tools.mcaddon"
    path = zip_files(os.path.join(folder, name), {**{f"Ore BP/{k}": v for k, v in bp.items()}, **{f"Ore RP/{k}": v for k, v in rp.items()}})
    return dict(path=path, items=["behaviorPack", "resourcePack"], pack_type="add_on",
                packs=[Pack("behavior_packs", bp, "Ore Tools", "Ore Tools, made for builders"),
                       Pack("resource_packs", rp, "Ore Tools Looks", "How Ore Tools Looks looks")])


def shape_manifest_names(folder, ctx):
    return manifest_named(folder, False)


def shape_manifest_names_with_texts(folder, ctx):
    return manifest_named(folder, True)


def world_jpeg(d, ctx):
    """A world icon as the game writes it, a JPEG, drawn by the window's own canvas."""
    if "real_packs_jpeg" not in ctx:
        made = d.run_async("""const done = arguments[arguments.length - 1];
            const c = document.createElement("canvas"); c.width = 800; c.height = 450;
            const g = c.getContext("2d"); g.fillStyle = "#2a6f3d"; g.fillRect(0, 0, 800, 450);
            c.toBlob(b => b.arrayBuffer().then(a => { let s = ""; for (const x of new Uint8Array(a)) s += String.fromCharCode(x); done(btoa(s)); }),
                     "image/jpeg", 0.8);""")
        ctx["real_packs_jpeg"] = base64.b64decode(made)
    return ctx["real_packs_jpeg"]


def shape_world_with_packs(folder, ctx):
    packs = [("behavior_packs", "GreatMobs", behavior_pack("Great Mobs", 0x300, named_in_texts=False, marker="mobs")),
             ("behavior_packs", "GreatItems", behavior_pack("Great Items", 0x310, marker="items")),
             ("resource_packs", "GreatLooks", resource_pack("Great Looks", 0x320, marker="looks")),
             ("resource_packs", "GreatSounds", resource_pack("Great Sounds", 0x330, named_in_texts=False, marker="sounds"))]
    files = world_files("My Great World", ctx["real_packs_jpeg"], packs)
    world = {name: content for name, content in files.items() if not name.startswith(("behavior_packs/", "resource_packs/"))}
    path = zip_files(os.path.join(folder, "MyGreatWorld.mcworld"), files)
    return dict(path=path, items=["worldPack", "behaviorPack", "resourcePack"], pack_type="world",
                packs=[Pack("world_template", world, "My Great World"),
                       *[Pack(f"world_template/{kind}", pack, json.loads(pack["manifest.json"])["header"]["name"]
                              if "texts/en_US.lang" not in pack else pack["texts/en_US.lang"].split("\n")[0].split("=", 1)[1])
                         for kind, _folder, pack in packs]])


def shape_world_in_folder(folder, ctx):
    world = world_files("Glow Caves", ctx["real_packs_jpeg"])
    path = zip_files(os.path.join(folder, "Glow.mcworld"), {f"Glow/{name}": content for name, content in world.items()})
    return dict(path=path, items=["worldPack"], pack_type="world", packs=[Pack("world_template", world, "Glow Caves")])


def shape_backslash_names(folder, ctx):
    bp, rp = behavior_pack("Window Tools", 0x400, marker="window"), resource_pack("Window Looks", 0x410, marker="window")
    # The system's own compressor, given the add-on's folder: the folder on top, then its packs.
    files = {**{f"Window Kit/Win BP/{k}": v for k, v in bp.items()}, **{f"Window Kit/Win RP/{k}": v for k, v in rp.items()}}
    path = zip_files(os.path.join(folder, "Window Kit.mcaddon"), files, separator="\\")
    return dict(path=path, items=["behaviorPack", "resourcePack"], pack_type="add_on",
                packs=[Pack("behavior_packs", bp, "Window Tools"), Pack("resource_packs", rp, "Window Looks")])


def shape_folder_with_top(folder, ctx):
    bp, rp = behavior_pack("Top Tools", 0x600, marker="top"), resource_pack("Top Looks", 0x610, marker="top")
    picked = os.path.join(folder, "Downloads")
    write_tree(picked, {**{f"My Addon/My Addon BP/{k}": v for k, v in bp.items()},
                        **{f"My Addon/My Addon RP/{k}": v for k, v in rp.items()}})
    return dict(path=picked, folder=True, items=["behaviorPack", "resourcePack"], pack_type="add_on",
                packs=[Pack("behavior_packs", bp, "Top Tools"), Pack("resource_packs", rp, "Top Looks")])


SHAPES = {
    "skin pack flat": shape_skin_pack,
    "add-on of inner packs": shape_inner_packs,
    "manifest names without texts": shape_manifest_names,
    "manifest names without pack.name": shape_manifest_names_with_texts,
    "world with two packs of each kind": shape_world_with_packs,
    "world in its own folder": shape_world_in_folder,
    "add-on with backslash names": shape_backslash_names,
    "folder pick with a top folder": shape_folder_with_top,
}


# What the pages show of the names, per pack type: (what, selector of a field whose value is read).
NAME_FIELDS = {
    "add_on": [("behavior pack name", "#ADDON-behaviorPack-packName"), ("behavior pack description", "#ADDON-behaviorPack-packDescription"),
               ("resource pack name", "#ADDON-resourcePack-packName"), ("resource pack description", "#ADDON-resourcePack-packDescription")],
    "world": [("world name", "#WORLD-world-packName"), ("behavior pack name", "#WORLD-behaviorPack-packName"),
              ("resource pack name", "#WORLD-resourcePack-packName")],
    "skin": [("skin pack name", "[data-page='skin-pack'] .skin-form__box input")],
}
PACK_PAGE = {"add_on": "/project/addon/", "world": "/project/world/", "skin": "/project/skin-pack/"}


def art_images(ctx):
    """The artwork a package needs, made once a run: name -> path."""
    if "real_packs_art" not in ctx:
        folder = os.path.join(ctx["tmp"], "real-packs-art")
        os.makedirs(folder, exist_ok=True)
        sizes = {"key.png": (1920, 1080, 1), "partner.png": (1920, 1080, 2), "icon.png": (256, 256, 3),
                 "panorama.png": (2400, 450, 4), **{f"shot{n}.png": (1920, 1080, 10 + n) for n in range(5)}}
        ctx["real_packs_art"] = {}
        for name, (width, height, seed) in sizes.items():
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(art.png(width, height, seed))
            ctx["real_packs_art"][name] = path
    return ctx["real_packs_art"]


def drop_art(d, ctx, pack_type):
    """The art page's images, dropped as a creator drops them; a skin pack needs only two."""
    images = art_images(ctx)
    d.wait_for("return !!document.querySelector('[data-page=art]')", "the art page")
    slots = [("keyArt", "key.png"), ("partnerArt", "partner.png")]
    if pack_type != "skin":
        slots += [("packIcon", "icon.png"), ("panorama", "panorama.png")]
    for slot, image in slots:
        art.drop(d, f"[data-dropzone='{slot}-file-input']", [images[image]])
        art.wait_image(d, slot)
    if pack_type != "skin":
        art.drop(d, "[data-dropzone='marketingArts-file-input']", [images[f"shot{n}.png"] for n in range(5)])
        poll(d, "five screenshot tiles", lambda: len(art.tile_sources(d)) == 5, lambda: f"; toasts: {art.toasts(d)!r}")


def forward_to(d, path):
    """Steps forward with the frame's arrow, as a creator does, until the page is `path`."""
    with within(d, 15):
        for _ in range(6):
            shown = d.run("return location.pathname")
            if shown == path:
                return
            d.click(".project-frame__nav--forward")
            with contextlib.suppress(StepFailed), within(d, 3):
                d.wait_for("return location.pathname !== arguments[0]", "the next page", shown)
        d.screenshot("real-packs-stuck-before-" + path.strip("/").replace("/", "-"))
        raise StepFailed(f"the forward arrow does not lead to {path}: the window shows {d.run('return location.pathname')!r}, "
                         f"toasts {d.run(creator_steps.TOASTS)!r}")


def shown_names(d, pack_type):
    forward_to(d, PACK_PAGE[pack_type])
    fields = NAME_FIELDS[pack_type]
    d.wait_for("return arguments[0].every(s => !!document.querySelector(s))", f"the {pack_type} page's fields", [css for _, css in fields])
    # The forms fill in once the page has loaded the packs.
    time.sleep(0.5)
    shown = {what: d.run("return document.querySelector(arguments[0]).value", css) for what, css in fields}
    if pack_type == "skin":
        shown["skins"] = d.run("return [...document.querySelectorAll('.skin-row__name')].map(e => e.textContent)")
    return shown


def check_shown_names(shape, shown):
    packs = shape["packs"]
    by_kind = {}
    for pack in packs:
        by_kind.setdefault(pack.kind.split("/")[-1], []).append(pack)
    if shape["pack_type"] == "skin":
        expect(shown["skin pack name"] == packs[0].name, f"the skin page names the pack {shown['skin pack name']!r}, the pack {packs[0].name!r}")
        expect(shown["skins"] == [name for _key, name, _p, _s in SKINS], f"the skin list shows {shown['skins']!r}")
        return
    wrong = []
    if shape["pack_type"] == "world":
        if shown["world name"] != by_kind["world_template"][0].name:
            wrong.append(f"world name {shown['world name']!r}, the world's levelname.txt {by_kind['world_template'][0].name!r}")
    for part, kind in (("behavior pack", "behavior_packs"), ("resource pack", "resource_packs")):
        names = [pack.name for pack in by_kind.get(kind, [])]
        if names and shown[f"{part} name"] not in names:
            wrong.append(f"{part} name {shown[f'{part} name']!r}, not one of {names!r}")
        described = [pack.description for pack in by_kind.get(kind, []) if pack.description]
        if f"{part} description" in shown and described and shown[f"{part} description"] not in described:
            wrong.append(f"{part} description {shown[f'{part} description']!r}, not one of {described!r}")
    expect(not wrong, "the pages show " + "; ".join(wrong))


def lang_lines(data):
    return [line.rstrip("\r") for line in data.decode("utf-8-sig").split("\n")
            if line.strip() and not line.startswith(("pack.name=", "pack.description="))]


def lang_value(data, key):
    for line in data.decode("utf-8-sig").split("\n"):
        if line.startswith(key + "="):
            return line.rstrip("\r").split("=", 1)[1]
    return None


MAY_DIFFER = ("manifest.json", "pack_icon.png", "world_icon.jpeg")
# What packing leaves out of every package, wherever it lies: the game's backups and histories.
LEFT_OUT = ("level.dat_old", "world_behavior_pack_history.json", "world_resource_pack_history.json", ".mcattributes", "README.md")


def added_is_allowed(rel, data, pick):
    """A file the package holds and the pick did not: a manifest, an icon, or a language file
    made for a pack that had no name in one."""
    if rel in MAY_DIFFER:
        return True
    if rel.startswith("texts/") and rel.endswith(".lang"):
        return not lang_lines(data)
    return rel == "texts/languages.json" and rel not in pick


def same_pack_list(got, pick, packaged, kind):
    """A world's pack list names every pack the world carries: the packs of its folder, as packaged."""
    listed = sorted(entry.get("pack_id") for entry in json.loads(got))
    carried = sorted(json.loads(data)["header"]["uuid"] for name, data in packaged.items()
                     if name.startswith(f"Content/world_template/{kind}/") and name.count("/") == 4 and name.endswith("/manifest.json"))
    return listed == carried and len(listed) == len(json.loads(pick))


def pack_folder(pack, packaged):
    """The folder in the archive that holds `pack`: its kind's folder itself, or the one folder
    in it holding the pack's own files."""
    root = f"Content/{pack.kind}"
    if pack.kind in ("skin_pack", "world_template"):
        return root
    own = next(rel for rel in pack.files if rel not in MAY_DIFFER and not rel.startswith("texts/"))
    folders = sorted({name[len(root) + 1:].split("/")[0] for name in packaged if name.startswith(root + "/")})
    holding = [folder for folder in folders if f"{root}/{folder}/{own}" in packaged]
    expect(len(holding) == 1, f"{pack.name}: {own} is in {len(holding)} folders of {root}/ (folders there: {folders!r}); "
                              f"Content holds {sorted(packaged)[:12]!r}")
    return f"{root}/{holding[0]}"


def skins_of(files):
    """A skin pack's name and its skins as the game shows them: each skin's name from the
    language file under the key skins.json gives it, its price, model and pixels."""
    def data(rel):
        content = files.get(rel, b"")
        return content.encode() if isinstance(content, str) else content
    listing = json.loads(data("skins.json") or b"{}")
    lang = data("texts/en_US.lang")
    pack_key = listing.get("localization_name", "")
    skins = []
    for skin in listing.get("skins", []):
        texture = data(skin.get("texture", ""))
        skins.append((lang_value(lang, f"skin.{pack_key}.{skin.get('localization_name')}"), skin.get("type"), skin.get("geometry"),
                      packaging.png_pixels(texture)[2] if texture else None))
    return lang_value(lang, f"skinpack.{pack_key}"), skins


def compare_skin_pack(pack, packaged, claimed):
    """Packaging writes a skin pack's list, language file and skin files from the project, under
    names of its own: what must arrive is what the game shows of them."""
    folder = "Content/skin_pack"
    inside = {name[len(folder) + 1:]: data for name, data in packaged.items() if name.startswith(folder + "/")}
    claimed.update(f"{folder}/{rel}" for rel in inside)
    wrong = []
    picked_name, picked_skins = skins_of(pack.files)
    name, skins = skins_of(inside)
    if name != pack.name:
        wrong.append(f"the package names it {name!r}")

    def shown(listed):
        return [(skin_name, price, model, "pixels" if pixels else None) for skin_name, price, model, pixels in listed]
    if shown(skins) != shown(picked_skins):
        wrong.append(f"its skins are {shown(skins)!r}, the pick's {shown(picked_skins)!r}")
    elif [pixels for *_, pixels in skins] != [pixels for *_, pixels in picked_skins]:
        wrong.append("its skins have other pixels than the pick's")
    textures = {skin["texture"] for skin in json.loads(inside.get("skins.json", b"{}")).get("skins", [])}
    own = {rel for rel in pack.files if rel.endswith(".png")} | {"skins.json", "texts/en_US.lang", "texts/languages.json"}
    for rel in sorted(set(pack.files) - own - {"manifest.json"}):
        if inside.get(rel) != (pack.files[rel].encode() if isinstance(pack.files[rel], str) else pack.files[rel]):
            wrong.append(f"{rel} is not as picked")
    for rel in sorted(set(inside) - set(pack.files) - textures):
        if not added_is_allowed(rel, inside[rel], pack.files):
            wrong.append(f"{rel} was not in the pick")
    expect(not wrong, f"{pack.name} (in {folder}): " + "; ".join(wrong))


def compare_pack(pack, packaged, claimed):
    if pack.kind == "skin_pack":
        return compare_skin_pack(pack, packaged, claimed)
    folder = pack_folder(pack, packaged)
    inside = {}
    for name, data in packaged.items():
        if not name.startswith(folder + "/"):
            continue
        rel = name[len(folder) + 1:]
        # A world's own packs are compared as packs of their own.
        if pack.kind == "world_template" and rel.startswith(("behavior_packs/", "resource_packs/")):
            continue
        inside[rel] = data
        claimed.add(name)
    wrong = []
    for rel, content in pack.files.items():
        picked = content.encode() if isinstance(content, str) else content
        if rel not in inside:
            if rel.split("/")[-1] not in LEFT_OUT:
                wrong.append(f"{rel} is missing")
            continue
        got = inside[rel]
        if rel in MAY_DIFFER:
            if rel == "manifest.json":
                try:
                    json.loads(got)
                except ValueError as failure:
                    wrong.append(f"manifest.json is not JSON: {failure}")
            continue
        if rel.endswith(".lang"):
            if lang_lines(got) != lang_lines(picked):
                wrong.append(f"{rel} holds {lang_lines(got)!r}, the pick {lang_lines(picked)!r}")
        elif rel == "texts/languages.json":
            # Written again by packaging, in its own layout.
            if json.loads(got) != json.loads(picked):
                wrong.append(f"{rel} lists {got.decode()!r}, the pick {picked.decode()!r}")
        elif rel in ("world_behavior_packs.json", "world_resource_packs.json"):
            kind = "behavior_packs" if "behavior" in rel else "resource_packs"
            if not same_pack_list(got, picked, packaged, kind):
                wrong.append(f"{rel} lists {got.decode()!r}")
        elif got != picked:
            wrong.append(f"{rel} differs: {got[:80]!r}, the pick {picked[:80]!r}")
    for rel, data in sorted(inside.items()):
        if rel not in pack.files and not added_is_allowed(rel, data, pack.files):
            wrong.append(f"{rel} was not in the pick")
    # The name the pack carries arrives.
    if pack.kind == "world_template":
        carried = inside.get("levelname.txt", b"").decode()
    else:
        header = json.loads(inside.get("manifest.json", b"{}")).get("header", {})
        carried = lang_value(inside.get("texts/en_US.lang", b""), "pack.name")
        if carried is None and header.get("name") != "pack.name":
            carried = header.get("name")
    if carried != pack.name:
        wrong.append(f"the package names it {carried!r}")
    expect(not wrong, f"{pack.name} (in {folder}): " + "; ".join(wrong))


def compare_content(shape, target):
    packaged = content_of_archive(target)
    claimed = set()
    failures = []
    for pack in shape["packs"]:
        try:
            compare_pack(pack, packaged, claimed)
        except StepFailed as failure:
            failures.append(str(failure))
    stray = sorted(set(packaged) - claimed)
    if stray:
        failures.append(f"files of no pack in Content: {stray[:20]!r}")
    expect(not failures, " | ".join(failures))


@contextlib.contextmanager
def within(d, seconds):
    """A phase of a step with a shorter limit of its own: a fault shows as the phase that hangs,
    not as the whole step running out."""
    kept = d.deadline
    d.deadline = min(kept, time.monotonic() + seconds)
    try:
        yield
    finally:
        d.deadline = kept


# The toasts a creator can see: the window draws one hidden toast at its start (so that the first
# real one is not its first), which says nothing.
SHOWN_TOASTS = "[...document.querySelectorAll('[data-sonner-toast]')].filter(t => getComputedStyle(t).visibility !== 'hidden')"


def package_by_click(d, ctx, target):
    """"Start Packaging" with the save dialog answered; a refusal is told by its toast, which
    does not stay on screen for long."""
    shown_toasts = f"return {SHOWN_TOASTS}.map(t => t.innerText.trim())"
    earlier = d.run(shown_toasts)
    answer_next_dialog(d, target, "save")
    d.click(creator_steps.START)
    seen = []
    while True:
        state = d.run(creator_steps.PAGE_STATE)
        seen += [toast for toast in d.run(shown_toasts) if toast not in seen and toast not in earlier]
        if state == "success":
            return
        if state == "error" or (seen and state == "idle"):
            d.screenshot("real-packs-packaging-refused")
            drop_queued_save_answer(d, target)
            raise StepFailed(f"packaging ends with {' | '.join(seen)!r}; page state {state!r}")
        if d.deadline - time.monotonic() < 0.3:
            d.deadline = time.monotonic() + 5
            drop_queued_save_answer(d, target)
            raise StepFailed(f"no success page; page state {state!r}, toasts {seen!r}; web log {web_log_tail(ctx)!r}")
        time.sleep(0.1)


def drop_queued_save_answer(d, target):
    """A run refused before its save dialog leaves the answer queued, where the next step's file
    chooser would take it: asked for here, it goes."""
    with contextlib.suppress(StepFailed):
        invoke(d, "plugin:dialog|save", {"options": {"defaultPath": target}})


ANALYSIS = """
const rows = [...document.querySelectorAll('.import-dialog__item')].map(r => r.dataset.item);
const alert = document.querySelector('.import-dialog [role=alert]');
const toasts = """ + SHOWN_TOASTS + """.map(t => t.innerText);
return {rows, alert: alert ? alert.textContent : null, toasts};
"""


def analysis_of(d):
    """The items the dialog found, or the refusal it showed (a toast that does not stay for long)."""
    seen = []
    while True:
        state = d.run(ANALYSIS)
        seen += [toast for toast in state["toasts"] if toast not in seen]
        if state["rows"]:
            return state["rows"]
        if state["alert"] or seen:
            d.screenshot("real-packs-refused")
            raise StepFailed(f"the pick is refused: {state['alert'] or ' | '.join(seen)!r}")
        if d.deadline - time.monotonic() < 0.3:
            raise StepFailed(f"timed out waiting for the analysis; the dialog shows {d.run(DIALOG_TEXT)!r}")
        time.sleep(0.1)


def check_shape(name):
    def check(d, ctx):
        folder = os.path.join(ctx["tmp"], "real-packs", name.replace(" ", "-"))
        os.makedirs(folder, exist_ok=True)
        before = {project for project, _ in stored_projects(ctx)}
        open_import_dialog(d)
        world_jpeg(d, ctx)
        shape = SHAPES[name](folder, ctx)
        pick(d, shape["path"], shape.get("folder", False))
        with within(d, 30):
            found = analysis_of(d)
        slug = name.replace(" ", "-")
        d.screenshot(f"real-packs-{slug}-dialog")
        expect(found == shape["items"], f"the dialog lists {found!r}, expected {shape['items']!r}")
        with within(d, 45):
            press(d, "Import")
            poll(d, "the art page after the import",
                 lambda: d.run("return location.pathname === '/project/art/' && !document.querySelector('.import-dialog')"),
                 lambda: f"; dialog {d.run(DIALOG_TEXT)!r}; toasts {d.run(creator_steps.TOASTS)!r}; web log {web_log_tail(ctx)!r}")
            project_uuid, _ = project_of(d, ctx, before, shape["pack_type"])
        # Kept beside the screenshots: what the import recorded, for a name that went wrong.
        shutil.copy(app_data(ctx, "Projects", project_uuid, "project.json"), os.path.join(SHOTS, f"real-packs-{slug}-project.json"))
        out = app_data(ctx, "Projects", project_uuid, "out")
        with open(os.path.join(SHOTS, f"real-packs-{slug}-imported-tree.txt"), "w") as listing:
            listing.writelines(os.path.relpath(os.path.join(place, file), out) + "\n"
                               for place, _dirs, files in sorted(os.walk(out)) for file in sorted(files))
        with within(d, 45):
            drop_art(d, ctx, shape["pack_type"])
        with within(d, 20):
            shown = shown_names(d, shape["pack_type"])
        d.screenshot(f"real-packs-{slug}-names")
        # Every fault of the shape is told at once: the names shown, then what packaging made.
        failures = []
        try:
            check_shown_names(shape, shown)
        except StepFailed as failure:
            failures.append(str(failure))
        forward_to(d, "/project/package/")
        target = creator_steps.output_path(ctx, f"{slug}.zip")
        try:
            with within(d, 60):
                package_by_click(d, ctx, target)
        except StepFailed as failure:
            failures.append(str(failure))
        else:
            d.screenshot(f"real-packs-{slug}-packaged")
            # Kept beside the screenshots, to be opened when a check fails.
            shutil.copy(target, os.path.join(SHOTS, f"real-packs-{slug}.zip"))
            # The validator takes longer than the rest of the step: it reads the package while the
            # next shape is imported, and the run's last step hears its verdicts.
            ctx.setdefault("real_packs_validations", []).append((name, packaging.start_validation(target)))
            try:
                compare_content(shape, target)
            except StepFailed as failure:
                failures.append(str(failure))
        with contextlib.suppress(OSError):
            shutil.copy(web_log_path(ctx), os.path.join(SHOTS, "real-packs-web.log"))
        expect(not failures, " || ".join(failures))
    return check


DIALOG_TEXT = "const e = document.querySelector('.import-dialog'); return e ? e.innerText : null"


def chosen_shapes():
    asked = {name.strip() for name in os.environ.get("E2E_REAL_PACKS", "").split(",") if name.strip()}
    return [name for name in SHAPES if name not in HELD_BACK_SHAPES or "all" in asked or name in asked]


def check_validations(d, ctx):
    """The validator finds no error in any package the shapes made."""
    failures = []
    for name, started in ctx.pop("real_packs_validations", []):
        try:
            packaging.validation_verdict(started)
        except StepFailed as failure:
            failures.append(f"{name}: {failure}")
    expect(not failures, " || ".join(failures))


STEPS = {
    "real packs": [(f"{name}: imported, named and packaged as picked", check_shape(name), 120) for name in chosen_shapes()]
    + ([("the validator finds no error in the packages of the shapes", check_validations, 150)] if chosen_shapes() else []),
}
