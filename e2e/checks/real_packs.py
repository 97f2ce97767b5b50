"""Packs in the shapes creators download them (DESIGN.md section 8), each made here: imported
through the import dialog with the real file chooser, its names read on its pages (and, for some,
a new name typed there), its art dropped on the art page, packaged by clicks, and the archive's
"Content" compared with the pick file by file, each pack in one folder and named as the game
names it; the validator reads each package, and finds no error in it but what it refuses of
packs not made by the game's own makers, where the pack held it and its package keeps it (an
author line, capes, a skin's own geometry): each such shape names the errors it allows.

What may differ between a pick and its package: manifests, pack and world icons, and the
"pack.name"/"pack.description" lines of language files (a pack named only in its manifest gets
a language file holding just those lines); what packing leaves out of every package (a world's
"level.dat_old") may be missing. Everything else arrives as it was picked; a skin
pack, whose list, language file and skin files packaging writes under names of its own, by what
the game shows of it, and a world's pack lists by the packs they name."""

import base64
import contextlib
import hashlib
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
from checks.pack_pages import type_into
from driver import APP, SHOTS, StepFailed, answer_next_dialog, expect, invoke, poll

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


def skin_pack(pack_key="SkyCrew", pack_name="Sky Crew", skins=SKINS, pack_lines=(), own=None, number=0x500):
    """A skin pack as its makers publish it: everything at the root, names in its language file,
    its own lines (an author's) after its name line. `own` gives a skin's entry keys of its own
    (a geometry, a cape) by its key, with the files they name."""
    own = own or {}
    entries = []
    for key, _name, price, slim in skins:
        entry = {"localization_name": key, "geometry": "geometry.humanoid." + ("customSlim" if slim else "custom"),
                 "texture": f"{key}.png", "type": price}
        entry.update(own.get(key, {}).get("entry", {}))
        entries.append(entry)
    files = {
        "manifest.json": json.dumps({"format_version": 1, "header": {"name": "pack.name", "uuid": uuid_of(number), "version": [1, 2, 0]},
                                     "modules": [{"type": "skin_pack", "uuid": uuid_of(number + 1), "version": [1, 2, 0]}]}, indent=4),
        "skins.json": json.dumps({"skins": entries, "serialize_name": pack_key, "localization_name": pack_key}, indent=4),
        "texts/en_US.lang": f"skinpack.{pack_key}={pack_name}\n" + "".join(f"skinpack.{pack_key}.{key}={value}\n" for key, value in pack_lines)
        + "".join(f"skin.{pack_key}.{key}={name}\n" for key, name, _p, _s in skins),
        "texts/languages.json": json.dumps(["en_US"]),
    }
    for index, (key, _name, _price, slim) in enumerate(skins):
        files[f"{key}.png"] = skin_png(index + 1, slim)
    for made in own.values():
        files.update(made.get("files", {}))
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
    """One pack of a pick: where it lands in "Content", its files, and the name it carries.
    `exact` names files that may otherwise differ (an icon) but must arrive as picked."""

    def __init__(self, kind, files, name, description=None, exact=()):
        self.kind, self.files, self.name, self.description, self.exact = kind, files, name, description, exact


def shape_skin_pack(folder, ctx):
    files = skin_pack()
    path = zip_files(os.path.join(folder, "SkyCrew.mcpack"), files)
    return dict(path=path, items=["skinPack"], pack_type="skin", packs=[Pack("skin_pack", files, "Sky Crew")])


# Names in Japanese, several alike but for what the name rules drop, and a key with dots in it.
JAPANESE_SKINS = [("sakurai_hina", "桜井ひな", "free", True), ("misaki", "美咲", "paid", False),
                  ("hina_summer", "ひな（夏）", "paid", True), ("miku_v2", "みく Ver.2", "paid", True),
                  ("rin_v2", "りん Ver.2", "paid", False), ("Knight_a.k.a_Red", "Red Knight", "free", False)]
# What the validator refuses of a pack not made by the game's own makers, which the pack held and
# its package keeps: an author line, capes and a geometry of a skin's own.
AUTHOR_LINE_REFUSED = "Loc Key: [skinpack.SakuraFriends.by] found in en_US.lang not found in skins.json"
CAPES_REFUSED = "Cape Texture Not Allowed"
ELF_GEOMETRY = "geometry.ElfCrew.Elf"


def shape_japanese_skin_pack(folder, ctx):
    files = skin_pack("SakuraCrew", "Sakura Crew", JAPANESE_SKINS, pack_lines=[("by", "Studio Hana")], number=0x520)
    path = zip_files(os.path.join(folder, "SakuraCrew.mcpack"), files)
    # The skin page is driven once: a new pack name typed into its field.
    return dict(path=path, items=["skinPack"], pack_type="skin", skins=JAPANESE_SKINS, typed="Sakura Friends",
                packs=[Pack("skin_pack", files, "Sakura Crew")], validator_allows=[AUTHOR_LINE_REFUSED])


def elf_geometry():
    """A model of its own for one skin: the humanoid's bones and long ears, on a 64x64 texture."""
    cube = lambda origin, size, uv: {"origin": origin, "size": size, "uv": uv}
    bones = [{"name": "root", "pivot": [0, 0, 0]}, {"name": "waist", "parent": "root", "pivot": [0, 12, 0]},
             {"name": "body", "parent": "waist", "pivot": [0, 24, 0], "cubes": [cube([-4, 12, -2], [8, 12, 4], [16, 16])]},
             {"name": "head", "parent": "body", "pivot": [0, 24, 0],
              "cubes": [cube([-4, 24, -4], [8, 8, 8], [0, 0]), cube([4, 28, -1], [3, 2, 1], [56, 0]), cube([-7, 28, -1], [3, 2, 1], [56, 4])]},
             {"name": "cape", "parent": "body", "pivot": [0, 24, 3]},
             {"name": "leftArm", "parent": "body", "pivot": [5, 22, 0], "cubes": [cube([4, 12, -2], [4, 12, 4], [32, 48])]},
             {"name": "rightArm", "parent": "body", "pivot": [-5, 22, 0], "cubes": [cube([-8, 12, -2], [4, 12, 4], [40, 16])]},
             {"name": "leftLeg", "parent": "root", "pivot": [1.9, 12, 0], "cubes": [cube([-0.1, 0, -2], [4, 12, 4], [16, 48])]},
             {"name": "rightLeg", "parent": "root", "pivot": [-1.9, 12, 0], "cubes": [cube([-3.9, 0, -2], [4, 12, 4], [0, 16])]}]
    description = {"identifier": ELF_GEOMETRY, "texture_width": 64, "texture_height": 64,
                   "visible_bounds_width": 2, "visible_bounds_height": 3, "visible_bounds_offset": [0, 1.5, 0]}
    return json.dumps({"format_version": "1.12.0", "minecraft:geometry": [{"description": description, "bones": bones}]}, indent=2)


ELF_SKINS = [("elf", "Forest Elf", "paid", False), ("elf_guard", "Elf Guard", "paid", False), ("elf_archer", "Elf Archer", "free", True),
             ("elf_mage", "Elf Mage", "paid", True), ("elf_scout", "Elf Scout", "paid", False), ("elf_chief", "Elf Chief", "free", False)]


def shape_skin_geometry_and_capes(folder, ctx):
    # The elf's texture uses its ears' pixels, which no humanoid mask keeps.
    own = {"elf": {"entry": {"geometry": ELF_GEOMETRY, "cape": "cape_elf.png"},
                   "files": {"geometry.json": elf_geometry(), "elf.png": png(64, 64, (40, 170, 60, 255)),
                             "cape_elf.png": png(64, 32, (20, 120, 40, 255))}},
           "elf_guard": {"entry": {"cape": "cape_guard.png"}, "files": {"cape_guard.png": png(64, 32, (160, 40, 40, 255))}}}
    files = skin_pack("ElfCrew", "Elf Crew", ELF_SKINS, own=own, number=0x540)
    path = zip_files(os.path.join(folder, "ElfCrew.mcpack"), files)
    return dict(path=path, items=["skinPack"], pack_type="skin", skins=ELF_SKINS, packs=[Pack("skin_pack", files, "Elf Crew")],
                validator_allows=[CAPES_REFUSED, f"geometry property: {ELF_GEOMETRY} not allowed"])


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


def window_jpeg(d, width, height, colour):
    """A JPEG of one colour, drawn and encoded by the window's own canvas."""
    made = d.run_async("""const done = arguments[arguments.length - 1];
        const c = document.createElement("canvas"); c.width = arguments[0]; c.height = arguments[1];
        const g = c.getContext("2d"); g.fillStyle = arguments[2]; g.fillRect(0, 0, c.width, c.height);
        c.toBlob(b => b.arrayBuffer().then(a => { let s = ""; for (const x of new Uint8Array(a)) s += String.fromCharCode(x); done(btoa(s)); }),
                 "image/jpeg", 0.8);""", width, height, colour)
    return base64.b64decode(made)


def world_jpeg(d, ctx):
    """A world icon as the game writes it, a JPEG; and a large JPEG that a pack calls its PNG icon."""
    if "real_packs_jpeg" not in ctx:
        ctx["real_packs_jpeg"] = window_jpeg(d, 800, 450, "#2a6f3d")
        ctx["real_packs_big_jpeg"] = window_jpeg(d, BIG_ICON, BIG_ICON, "#%02x%02x%02x" % BIG_JPEG_COLOUR)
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
                # The page edits the first pack of each kind, and says the others come along.
                shown={"behavior pack name": "Great Items", "resource pack name": "Great Looks"},
                page_note=["“GreatMobs”, “GreatSounds”", "“GreatItems”, “GreatLooks”"],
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


TAIL_SKINS = [("tail_spinner", "Tail Spinner", "free", False), ("tail_gunner", "Tail Gunner", "paid", True)]


def under(top, files):
    return {f"{top}/{name}": content for name, content in files.items()}


def shape_folder_tree_one_down(folder, ctx):
    """A downloaded package unpacked by the system into a folder of its own, and that folder's
    parent picked: the package tree sits one folder below the pick."""
    files = skin_pack()
    picked = os.path.join(folder, "Wrapped")
    write_tree(picked, under("MyPack/Content/skin_pack", files))
    return dict(path=picked, folder=True, items=["skinPack"], pack_type="skin", packs=[Pack("skin_pack", files, "Sky Crew")])


def skin_beside_world(ctx):
    world = world_files("Skin Valley", ctx["real_packs_jpeg"])
    return world, skin_pack(), {**under("world_template", world), **under("skin_pack", skin_pack())}


def shape_skin_beside_world_zip(folder, ctx):
    world, skins, files = skin_beside_world(ctx)
    path = zip_files(os.path.join(folder, "Skin Valley Content.zip"), files)
    return dict(path=path, items=["skinPack", "worldPack"], pack_type="world_skin",
                packs=[Pack("world_template", world, "Skin Valley"), Pack("skin_pack", skins, "Sky Crew")])


def shape_skin_beside_world_content_folder(folder, ctx):
    world, skins, files = skin_beside_world(ctx)
    picked = os.path.join(folder, "Skin Valley", "Content")
    write_tree(picked, files)
    return dict(path=picked, folder=True, items=["skinPack", "worldPack"], pack_type="world_skin",
                packs=[Pack("world_template", world, "Skin Valley"), Pack("skin_pack", skins, "Sky Crew")])


def shape_two_skin_packs(folder, ctx):
    files = skin_pack()
    other = skin_pack("TailCrew", "Tail Crew", TAIL_SKINS, number=0x960)
    path = zip_files(os.path.join(folder, "Crews.zip"), {**under("SkyCrew", files), **under("TailCrew", other)})
    return dict(path=path, items=["skinPack"], pack_type="skin", packs=[Pack("skin_pack", files, "Sky Crew")],
                dialog_note=["“SkyCrew”", "left out: “TailCrew”"])


def named_in_texts(pack, line):
    return pack["texts/en_US.lang"].split("\n")[line].split("=", 1)[1]


def shape_two_addon_pairs(folder, ctx):
    packs = [("behavior_packs", "Mobs BP", behavior_pack("Mobs Behaviors", 0x900, marker="mobs")),
             ("resource_packs", "Mobs RP", resource_pack("Mobs Looks", 0x910, marker="mobs")),
             ("behavior_packs", "Tools BP", behavior_pack("Tools Behaviors", 0x920, marker="tools")),
             ("resource_packs", "Tools RP", resource_pack("Tools Looks", 0x930, marker="tools"))]
    path = zip_files(os.path.join(folder, "Two Kits.mcaddon"), {k: v for _, top, pack in packs for k, v in under(top, pack).items()})
    return dict(path=path, items=["behaviorPack", "resourcePack"], pack_type="add_on",
                packs=[Pack(kind, pack, named_in_texts(pack, 0), named_in_texts(pack, 1)) for kind, _top, pack in packs],
                # The pages edit the first pack of each kind in the pick, and say the others come along.
                shown={"behavior pack name": "Mobs Behaviors", "resource pack name": "Mobs Looks"},
                page_note=["“Tools BP”, “Tools RP”", "“Mobs BP”, “Mobs RP”"])


def shape_two_resource_packs_beside_skins(folder, ctx):
    # Each folder is named as packaging names a texture pack's folder.
    looks_a, looks_b = resource_pack("LooksA", 0x940, marker="a"), resource_pack("LooksB", 0x950, marker="b")
    skins = skin_pack()
    path = zip_files(os.path.join(folder, "Looks and Skins.zip"),
                     {**under("LooksA", looks_a), **under("LooksB", looks_b), **under("SkyCrew", skins)})
    return dict(path=path, items=["skinPack", "texturePack"], pack_type="texture_skin",
                packs=[Pack("resource_packs", looks_a, "LooksA"), Pack("resource_packs", looks_b, "LooksB"),
                       Pack("skin_pack", skins, "Sky Crew")],
                shown={"resource pack name": "LooksA"}, page_note=["“LooksB”", "“LooksA”"])


BIG_ICON = 2000
BIG_JPEG_COLOUR = (138, 63, 45)
# The store's validator takes a pack icon only as a square of a power of two, up to this side.
PACKAGED_ICON = 256


def png_size(data):
    """The width and height a PNG's header gives, or None for bytes that are not a PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def packaged_icon_fits(data):
    size = png_size(data)
    return bool(size) and size[0] == size[1] and 2 <= size[0] <= PACKAGED_ICON and size[0] & (size[0] - 1) == 0


def texture_pack(name, number, manifest_name="pack.name", marker="stone", format_version=2, extra=None, files=None):
    """A texture pack as published: its manifest, icon, textures and language file."""
    header = {"name": manifest_name, "description": "pack.description", "uuid": uuid_of(number), "version": [1, 0, 0]}
    if format_version >= 2:
        header["min_engine_version"] = [1, 21, 0]
    body = {"format_version": format_version, "header": header,
            "modules": [{"type": "resources", "uuid": uuid_of(number + 1), "version": [1, 0, 0]}], **(extra or {})}
    pack = {
        "manifest.json": json.dumps(body, indent=4),
        "pack_icon.png": png(64, 64, (200, 120, 10 + number % 200, 255)),
        f"textures/blocks/{marker}.png": png(16, 16, (120, 120, 20 + number % 200, 255)),
        "texts/en_US.lang": texts(name, f"{name}, block by block"),
        "texts/languages.json": json.dumps(["en_US"]),
    }
    pack.update(files or {})
    return pack


def texture_shape(path, files, name, typed=None, folder=False):
    """A texture pack pick; `typed` is the name the creator types on the texture page. An icon
    the store takes arrives as picked; any other, as a PNG of the largest size it takes."""
    fits = packaged_icon_fits(files["pack_icon.png"])
    shape = dict(path=path, items=["texturePack"], pack_type="texture",
                 packs=[Pack("resource_packs", files, name, exact=("pack_icon.png",) if fits else ())])
    if not fits:
        shape["icon_size"] = (PACKAGED_ICON, PACKAGED_ICON)
    if folder:
        shape["folder"] = True
    if typed:
        shape["typed"] = typed
    return shape


def shape_texture_folder_with_spaces(folder, ctx):
    files = texture_pack("Sample Looks", 0x700)
    picked = os.path.join(folder, "My Sample Pack")
    write_tree(picked, files)
    return texture_shape(picked, files, "Sample Looks", typed="Sample Looks Remade", folder=True)


def shape_texture_mcpack_with_accents(folder, ctx):
    files = texture_pack("Pâck Looks", 0x710, marker="dirt")
    return texture_shape(zip_files(os.path.join(folder, "Pâck Ünï.mcpack"), files), files, "Pâck Looks", typed="Pâck Ünï Remade")


def shape_texture_pbr_subpacks(folder, ctx):
    """PBR textures the game reads only with the pbr capability, a choice of variants, settings."""
    subpacks = [{"folder_name": "low", "name": "Low detail", "memory_tier": 0},
                {"folder_name": "high", "name": "High detail", "memory_tier": 1}]
    settings = [{"type": "label", "text": "Glowing ores"}, {"type": "toggle", "text": "Glow", "name": "glow:ores", "default": True}]
    files = texture_pack("Glow Ores", 0x720, marker="ore", extra={"capabilities": ["pbr"], "subpacks": subpacks, "settings": settings},
                         files={"textures/blocks/ore_mer.png": png(16, 16, (0, 255, 128, 255)),
                                "textures/blocks/ore.texture_set.json": json.dumps({
                                    "format_version": "1.16.100",
                                    "minecraft:texture_set": {"color": "ore", "metalness_emissive_roughness": "ore_mer"}}, indent=2),
                                "subpacks/low/textures/blocks/ore.png": png(8, 8, (90, 90, 90, 255)),
                                "subpacks/high/textures/blocks/ore.png": png(32, 32, (160, 160, 160, 255))})
    body = json.loads(files["manifest.json"])
    # What the game asks of a pack with PBR textures.
    body["header"]["min_engine_version"] = [1, 21, 120]
    files["manifest.json"] = json.dumps(body, indent=4)
    return texture_shape(zip_files(os.path.join(folder, "Glow Ores.mcpack"), files), files, "Glow Ores", typed="Glow Ores HD")


def shape_texture_format_1(folder, ctx):
    files = texture_pack("Old Looks", 0x730, marker="gravel", format_version=1)
    return texture_shape(zip_files(os.path.join(folder, "OldLooks.mcpack"), files), files, "Old Looks")


def shape_texture_named_in_manifest(folder, ctx):
    """Named in its manifest; its only language file translates the game, and holds a name of
    another pack."""
    files = texture_pack("unused", 0x740, manifest_name="§lSquareful", marker="sand")
    del files["texts/en_US.lang"]
    files["texts/zh_CN.lang"] = "## 方块\npack.name=化学\t#\ntile.sand.name=沙子\t#\ntile.stone.name=石头\t#\n"
    files["texts/languages.json"] = json.dumps(["zh_CN"])
    return texture_shape(zip_files(os.path.join(folder, "Squareful.mcpack"), files), files, "§lSquareful", typed="§lSquareful Plus")


def shape_texture_big_icon(folder, ctx):
    """An icon far larger than the game needs, as packs made from a picture have."""
    files = texture_pack("Big Icon Looks", 0x750, marker="clay", files={"pack_icon.png": art.png(BIG_ICON, BIG_ICON, 5)})
    return texture_shape(zip_files(os.path.join(folder, "Big Icon Looks.mcpack"), files), files, "Big Icon Looks")


def shape_texture_jpeg_icon(folder, ctx):
    """A large JPEG saved under the name "pack_icon.png"."""
    files = texture_pack("Photo Icon Looks", 0x760, marker="brick", files={"pack_icon.png": ctx["real_packs_big_jpeg"]})
    shape = texture_shape(zip_files(os.path.join(folder, "Photo Icon Looks.mcpack"), files), files, "Photo Icon Looks")
    # The picture arrives, not only its size.
    shape["icon_colour"] = BIG_JPEG_COLOUR
    return shape


SHAPES = {
    "skin pack flat": shape_skin_pack,
    "add-on of inner packs": shape_inner_packs,
    "manifest names without texts": shape_manifest_names,
    "manifest names without pack.name": shape_manifest_names_with_texts,
    "world with two packs of each kind": shape_world_with_packs,
    "world in its own folder": shape_world_in_folder,
    "add-on with backslash names": shape_backslash_names,
    "folder pick with a top folder": shape_folder_with_top,
    "texture pack folder named with spaces": shape_texture_folder_with_spaces,
    "texture pack .mcpack named with accents": shape_texture_mcpack_with_accents,
    "texture pack with pbr, subpacks and settings": shape_texture_pbr_subpacks,
    "texture pack of manifest format 1": shape_texture_format_1,
    "texture pack named in its manifest beside a game translation": shape_texture_named_in_manifest,
    "skin pack named in Japanese, with an author line and a dotted key": shape_japanese_skin_pack,
    "skin pack with a skin's own geometry and capes": shape_skin_geometry_and_capes,
    "folder pick with the package tree one folder down": shape_folder_tree_one_down,
    # The validator takes a package whose file name holds "skin" for a skin pack alone, and the
    # package's file is named after the shape: shapes of other types say "wardrobe".
    "wardrobe beside a world, zipped": shape_skin_beside_world_zip,
    "wardrobe beside a world, the Content folder picked": shape_skin_beside_world_content_folder,
    "two skin packs in one zip": shape_two_skin_packs,
    "add-on of two pairs of behavior and resource packs": shape_two_addon_pairs,
    "two resource packs beside a wardrobe": shape_two_resource_packs_beside_skins,
    "texture pack with a 2000x2000 icon": shape_texture_big_icon,
    "texture pack whose icon is a 2000x2000 JPEG named .png": shape_texture_jpeg_icon,
}


PACK_NAME_FIELD = "[data-page='skin-pack'] .skin-form__box input"
# What the pages show of the names, per pack type: (what, selector of a field whose value is read).
NAME_FIELDS = {
    "add_on": [("behavior pack name", "#ADDON-behaviorPack-packName"), ("behavior pack description", "#ADDON-behaviorPack-packDescription"),
               ("resource pack name", "#ADDON-resourcePack-packName"), ("resource pack description", "#ADDON-resourcePack-packDescription")],
    "world": [("world name", "#WORLD-world-packName"), ("behavior pack name", "#WORLD-behaviorPack-packName"),
              ("resource pack name", "#WORLD-resourcePack-packName")],
    "skin": [("skin pack name", PACK_NAME_FIELD)],
    "texture": [("resource pack name", "#texture-rpName"), ("resource pack description", "#texture-rpDescription")],
    "world_skin": [("world name", "#WORLD-world-packName")],
    "texture_skin": [("resource pack name", "#texture-rpName")],
}
PACK_PAGE = {"add_on": "/project/addon/", "world": "/project/world/", "skin": "/project/skin-pack/",
             "texture": "/project/texture-pack/", "world_skin": "/project/world/", "texture_skin": "/project/texture-pack/"}
# The field a new name is typed into, per pack type.
NAME_FIELD = {"texture": "#texture-rpName"}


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


def rename_on_page(d, shape):
    """Types the shape's new pack name into the skin page's field, as a creator does; the pack
    then carries that name into its package."""
    field = d.find(PACK_NAME_FIELD)
    d.cmd("POST", f"/element/{field}/clear", {})
    d.cmd("POST", f"/element/{field}/value", {"text": shape["typed"]})
    shape["packs"][0].name = shape["typed"]
    shown = d.run("return document.querySelector(arguments[0]).value", PACK_NAME_FIELD)
    expect(shown == shape["typed"], f"the pack name field shows {shown!r} after typing {shape['typed']!r}")
    rows = d.run("return [...document.querySelectorAll('.skin-row__name')].map(e => e.textContent)")
    expect(rows == skin_names(shape), f"after the pack is renamed the skin list shows {rows!r}")


def read_project(ctx, project_uuid):
    with open(app_data(ctx, "Projects", project_uuid, "project.json")) as stored:
        return json.load(stored)


def shown_names(d, pack_type):
    forward_to(d, PACK_PAGE[pack_type])
    fields = NAME_FIELDS[pack_type]
    d.wait_for("return arguments[0].every(s => !!document.querySelector(s))", f"the {pack_type} page's fields", [css for _, css in fields])
    # The forms fill in once the page has loaded the packs.
    time.sleep(0.5)
    shown = {what: d.run("return document.querySelector(arguments[0]).value", css) for what, css in fields}
    if pack_type == "skin":
        shown["skins"] = d.run("return [...document.querySelectorAll('.skin-row__name')].map(e => e.textContent)")
    shown["note"] = d.run("const n = document.querySelector('[data-note=carried-packs]'); return n ? n.textContent : null")
    return shown


def check_notes(what, note, wanted):
    """A note says every one of `wanted`, or, with nothing wanted, there is none."""
    if not wanted:
        expect(not note, f"{what} says {note!r}, though the pick holds no more packs")
        return
    missing = [part for part in wanted if part not in (note or "")]
    expect(not missing, f"{what} says {note!r}, without {missing!r}")


def type_new_name(d, shape):
    """Types the shape's new name on its pack's page, as a creator renames a pack; the package
    must then carry that name in the pack that holds the files."""
    css = NAME_FIELD[shape["pack_type"]]
    type_into(d, css, shape["typed"])
    for pack in shape["packs"]:
        if pack.kind == "resource_packs":
            pack.name = shape["typed"]


def skin_names(shape):
    return [name for _key, name, _p, _s in shape.get("skins", SKINS)]


def check_shown_names(shape, shown):
    packs = shape["packs"]
    by_kind = {}
    for pack in packs:
        by_kind.setdefault(pack.kind.split("/")[-1], []).append(pack)
    if shape["pack_type"] == "skin":
        expect(shown["skin pack name"] == packs[0].name, f"the skin page names the pack {shown['skin pack name']!r}, the pack {packs[0].name!r}")
        expect(shown["skins"] == skin_names(shape), f"the skin list shows {shown['skins']!r}")
        return
    wrong = [f"{what} {shown.get(what)!r}, the first pack's {name!r}" for what, name in shape.get("shown", {}).items()
             if shown.get(what) != name]
    if shape["pack_type"] in ("world", "world_skin"):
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
    """The value the game reads for `key`: up to a tab and "#" that open a comment."""
    for line in data.decode("utf-8-sig").split("\n"):
        if line.startswith(key + "="):
            return line.rstrip("\r").split("=", 1)[1].split("\t#", 1)[0].strip()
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


def manifest_uuid(data):
    try:
        return json.loads(data).get("header", {}).get("uuid") if data else None
    except (ValueError, AttributeError):
        return None


def pack_folder(pack, packaged):
    """The folder in the archive that holds `pack`: its kind's folder itself, or the one folder
    in it holding the pack's own files."""
    root = f"Content/{pack.kind}"
    if pack.kind in ("skin_pack", "world_template"):
        return root
    own = next(rel for rel in pack.files if rel not in MAY_DIFFER and not rel.startswith("texts/"))
    folders = sorted({name[len(root) + 1:].split("/")[0] for name in packaged if name.startswith(root + "/")})
    # One pack, one folder: a second manifest of the same UUID is a second copy of the pack.
    uuid = json.loads(pack.files["manifest.json"])["header"]["uuid"]
    copies = [folder for folder in folders if manifest_uuid(packaged.get(f"{root}/{folder}/manifest.json")) == uuid]
    expect(len(copies) <= 1, f"{pack.name}: the package holds the pack {len(copies)} times, in {root}/ {copies!r}")
    holding = [folder for folder in folders if f"{root}/{folder}/{own}" in packaged]
    expect(len(holding) == 1, f"{pack.name}: {own} is in {len(holding)} folders of {root}/ (folders there: {folders!r}); "
                              f"Content holds {sorted(packaged)[:12]!r}")
    return f"{root}/{holding[0]}"


def skins_of(files):
    """A skin pack's name, its author line and its skins as the game shows them: each skin's name
    from the language file under the key skins.json gives it, its price, geometry, pixels and cape."""
    def data(rel):
        content = files.get(rel, b"")
        return content.encode() if isinstance(content, str) else content
    listing = json.loads(data("skins.json") or b"{}")
    lang = data("texts/en_US.lang")
    pack_key = listing.get("localization_name", "")
    skins = []
    for skin in listing.get("skins", []):
        texture = data(skin.get("texture", ""))
        cape = data(skin["cape"]) if "cape" in skin else None
        skins.append((lang_value(lang, f"skin.{pack_key}.{skin.get('localization_name')}"), skin.get("type"), skin.get("geometry"),
                      packaging.png_pixels(texture)[2] if texture else None,
                      None if cape is None else hashlib.sha256(cape).hexdigest()[:12] if cape else "missing"))
    return lang_value(lang, f"skinpack.{pack_key}"), lang_value(lang, f"skinpack.{pack_key}.by"), skins


def compare_skin_pack(pack, packaged, claimed):
    """Packaging writes a skin pack's list, language file and skin files from the project, under
    names of its own: what must arrive is what the game shows of them."""
    folder = "Content/skin_pack"
    inside = {name[len(folder) + 1:]: data for name, data in packaged.items() if name.startswith(folder + "/")}
    claimed.update(f"{folder}/{rel}" for rel in inside)
    wrong = []
    _picked_name, picked_author, picked_skins = skins_of(pack.files)
    name, author, skins = skins_of(inside)
    if name != pack.name:
        wrong.append(f"the package names it {name!r}")
    if author != picked_author:
        wrong.append(f"its author line says {author!r}, the pick's {picked_author!r}")

    def shown(listed):
        return [(skin_name, price, model, "pixels" if pixels else None, cape) for skin_name, price, model, pixels, cape in listed]
    if shown(skins) != shown(picked_skins):
        wrong.append(f"its skins are {shown(skins)!r}, the pick's {shown(picked_skins)!r}")
    elif [pixels for *_, pixels, _cape in skins] != [pixels for *_, pixels, _cape in picked_skins]:
        wrong.append("its skins have other pixels than the pick's")
    listing = json.loads(inside.get("skins.json", b"{}")).get("skins", [])
    textures = [skin["texture"] for skin in listing]
    if len({texture.lower() for texture in textures}) != len(textures):
        wrong.append(f"its skins share textures: {textures!r}")
    own = {rel for rel in pack.files if rel.endswith(".png")} | {"skins.json", "texts/en_US.lang", "texts/languages.json"}
    for rel in sorted(set(pack.files) - own - {"manifest.json"}):
        if inside.get(rel) != (pack.files[rel].encode() if isinstance(pack.files[rel], str) else pack.files[rel]):
            wrong.append(f"{rel} is not as picked")
    for rel in sorted(set(inside) - set(pack.files) - set(textures)):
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
        if rel in MAY_DIFFER and rel not in pack.exact:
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
        # As the game names a pack: its language file where its manifest points at it, else its manifest.
        header = json.loads(inside.get("manifest.json", b"{}")).get("header", {})
        carried = header.get("name")
        if carried == "pack.name":
            carried = lang_value(inside.get("texts/en_US.lang", b""), "pack.name")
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
    if "icon_size" in shape:
        icons = {name: png_size(data) for name, data in packaged.items() if name.endswith("/pack_icon.png")}
        if list(icons.values()) != [shape["icon_size"]]:
            failures.append(f"the package's icons are {icons!r}, not one PNG of {shape['icon_size']!r}")
        elif "icon_colour" in shape:
            _w, _h, rows = packaging.png_pixels(next(data for name, data in packaged.items() if name.endswith("/pack_icon.png")))
            middle = rows[len(rows) // 2][len(rows) // 2][:3]
            if max(abs(got - wanted) for got, wanted in zip(middle, shape["icon_colour"])) > 6:
                failures.append(f"the package's icon shows {middle!r} where the pick's shows {shape['icon_colour']!r}")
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
        notes = d.run("return [...document.querySelectorAll('.import-dialog__note')].map(n => n.textContent).join(' ')")
        check_notes("the dialog", notes, shape.get("dialog_note", []) + shape.get("page_note", []))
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
            check_notes(f"the {shape['pack_type']} page", shown["note"], shape.get("page_note"))
        except StepFailed as failure:
            failures.append(str(failure))
        if shape.get("typed"):
            try:
                with within(d, 15):
                    (rename_on_page if shape["pack_type"] == "skin" else type_new_name)(d, shape)
            except StepFailed as failure:
                failures.append(str(failure))
            d.screenshot(f"real-packs-{slug}-renamed")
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
            ctx.setdefault("real_packs_validations", []).append(
                (name, packaging.start_validation(target), shape.get("validator_allows", [])))
            try:
                compare_content(shape, target)
            except StepFailed as failure:
                failures.append(str(failure))
            if shape["pack_type"] == "skin":
                # The project keeps the names its skins came with: none is numbered by the run or the page.
                kept = [skin.get("name") for skin in read_project(ctx, project_uuid).get("skinPack", {}).get("skinList", [])]
                if kept != skin_names(shape):
                    failures.append(f"after packaging the project names its skins {kept!r}")
        with contextlib.suppress(OSError):
            shutil.copy(web_log_path(ctx), os.path.join(SHOTS, "real-packs-web.log"))
        expect(not failures, " || ".join(failures))
    return check


DIALOG_TEXT = "const e = document.querySelector('.import-dialog'); return e ? e.innerText : null"

OPEN_PROJECT = """const store = window.__vellumarkAutomation && window.__vellumarkAutomation.store;
const p = store && store.getState().project;
return p ? {uuid: p.uuid, packType: p.packType, skinPack: !!p.skinPack, keyArt: p.arts.keyArt ? p.arts.keyArt.path : null,
            world: !!(p.worldPack && p.worldPack.world && p.worldPack.world.manifest),
            addon: !!(p.addonPack && p.addonPack.behaviorPack && p.addonPack.resourcePack)} : null;"""


def import_on_pack_page(ctx, kind, page, toggle, files, items):
    """A project of `kind` started on the start page; the pack page's load button opens the
    dialog in its mode, and the pick holding more than that page takes is imported. Answers
    what the project holds and the files of its package tree."""
    def check(d):
        # A fresh page: a dialog an earlier step left open would lie over the start page.
        d.go(APP)
        art.start_project(d, kind)
        forward_to(d, page)
        d.click(f"{toggle} [data-action=toggle]")
        d.wait_for("return !!document.querySelector('.import-dialog')", "the import dialog")
        path = zip_files(os.path.join(ctx["tmp"], "real-packs", f"{kind}-page-pick.zip"), files)
        pick(d, path)
        with within(d, 30):
            found = analysis_of(d)
        d.screenshot(f"real-packs-{kind}-page-dialog")
        expect(found == items, f"the {kind} page's dialog lists {found!r}, expected {items!r}")
        press(d, "Import")
        poll(d, "the dialog to close after the import", lambda: d.run("return !document.querySelector('.import-dialog')"),
             lambda: f"; dialog {d.run(DIALOG_TEXT)!r}; toasts {d.run(packaging.TOASTS)!r}; web log {web_log_tail(ctx)!r}")
        project = d.run(OPEN_PROJECT)
        out = app_data(ctx, "Projects", project["uuid"], "out")
        tree = sorted(os.path.relpath(os.path.join(place, file), out) for place, _dirs, names in os.walk(out) for file in names)
        return project, tree
    return check


def check_pack_page_imports(d, ctx):
    """The world and add-on pages' imports take only what their dialogs list: a pick's skin pack
    and artwork stay out of the project and its package tree."""
    os.makedirs(os.path.join(ctx["tmp"], "real-packs"), exist_ok=True)
    world_jpeg(d, ctx)
    extra = {**under("Content/skin_pack", skin_pack()), "Marketing Art/Picked_MarketingKeyArt.jpg": ctx["real_packs_jpeg"],
             "Store Art/Picked_packicon_0.jpg": ctx["real_packs_jpeg"]}
    failures = []
    world = {**under("Content/world_template", world_files("Page Valley", ctx["real_packs_jpeg"])),
             "Content/world_template/manifest.json": manifest("pack.name", "pack.description", "world_template", 0x9a0), **extra}
    addon = {**under("Kit BP", behavior_pack("Kit Behaviors", 0x980, marker="kit")),
             **under("Kit RP", resource_pack("Kit Looks", 0x990, marker="kit")),
             **under("Kit Skins", skin_pack()), "Marketing Art/Picked_MarketingKeyArt.jpg": ctx["real_packs_jpeg"]}
    for kind, page, toggle, files, items, holds in (
            ("world", "/project/world/", "[data-form='WORLD-world']", world, ["worldPack"], "world"),
            ("add_on", "/project/addon/", "[data-form='ADDON-behaviorPack']", addon, ["behaviorPack", "resourcePack"], "addon")):
        try:
            project, tree = import_on_pack_page(ctx, kind, page, toggle, files, items)(d)
            unlisted = [name for name in tree if name.startswith(("Content/skin_pack/", "Marketing Art/", "Store Art/"))
                        or name.endswith(tuple(f"{key}.png" for key, *_ in SKINS))]
            wrong = [f"the project is {project['packType']!r}"] if project["packType"] != kind else []
            wrong += ["it holds a skin pack"] if project["skinPack"] else []
            wrong += [f"its key art is {project['keyArt']!r}"] if project["keyArt"] else []
            wrong += [f"it holds no {holds}"] if not project[holds] else []
            wrong += [f"its package tree holds {unlisted[:6]!r}"] if unlisted else []
            expect(not wrong, f"imported on the {kind} page: " + "; ".join(wrong))
        except StepFailed as failure:
            failures.append(str(failure))
    expect(not failures, " || ".join(failures))


def chosen_shapes():
    asked = {name.strip() for name in os.environ.get("E2E_REAL_PACKS", "").split(",") if name.strip()}
    return [name for name in SHAPES if name not in HELD_BACK_SHAPES or "all" in asked or name in asked]


def check_validations(d, ctx):
    """The validator finds no error in any package the shapes made, but the ones a shape names:
    what it refuses of packs not made by the game's own makers, which such a pack held."""
    failures = []
    for name, started, allowed in ctx.pop("real_packs_validations", []):
        try:
            packaging.validation_verdict(started, allowed=allowed)
        except StepFailed as failure:
            failures.append(f"{name}: {failure}")
    expect(not failures, " || ".join(failures))


STEPS = {
    "real packs": [(f"{name}: imported, named and packaged as picked", check_shape(name), 120) for name in chosen_shapes()]
    + [("the world and add-on pages import only what their dialogs list", check_pack_page_imports, 120)]
    + ([("the validator finds no error in the packages of the shapes", check_validations, 150)] if chosen_shapes() else []),
}
