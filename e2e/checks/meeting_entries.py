"""Picks whose entries would be written to one place, one over the other: the creator is told
which two, and nothing of the pick is written."""

import json
import os
import struct
import time
import zipfile
import zlib

from checks.common import app_data, stored_projects, web_log_tail
from checks.creator_steps import TOASTS, found_items, manifest, open_import_dialog, pick, png, press
from checks.importing import RP_UUID, SKIN_UUID, data_folder, python_zip, refusal_of
from driver import expect, poll


def unicode_path_field(stored_name, name):
    """The Unicode Path extra field: `name` in place of the entry's stored name."""
    data = struct.pack("<BI", 1, zlib.crc32(stored_name.encode())) + name.encode()
    return struct.pack("<HH", 0x7075, len(data)) + data


def refused_naming(d, ctx, name, path, said):
    before = {project_name for project_name, _ in stored_projects(ctx)}
    message = refusal_of(d, name, path)
    expect(said in message, f"{name}: the refusal says {message!r}, not {said!r}")
    disabled = d.run("return [...document.querySelectorAll('.import-dialog button')].find(b => b.textContent.trim() === 'Import').disabled")
    expect(disabled, f"{name}: Import can be pressed")
    added = [project_name for project_name, _ in stored_projects(ctx) if project_name not in before]
    expect(not added, f"{name}: the refused pick made projects {added!r}")


def check_unicode_path_over_the_manifest(d, ctx):
    path = os.path.join(data_folder(ctx), "Shiny Blocks.mcpack")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("Shiny/manifest.json", manifest("Shiny", "resources", RP_UUID))
        archive.writestr("Shiny/textures/blocks/shiny.png", png(16, 16))
        other = zipfile.ZipInfo("Shiny/other.json")
        other.extra = unicode_path_field("Shiny/other.json", "Shiny/manifest.json")
        archive.writestr(other, '{"not": "the manifest"}')
    refused_naming(d, ctx, "unicode-path-over-manifest", path, "two entries named Shiny/manifest.json")


def check_inner_archive_beside_its_folder(d, ctx):
    folder = data_folder(ctx)
    inner = os.path.join(folder, "inner-Mobs.mcpack")
    with zipfile.ZipFile(inner, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("manifest.json", manifest("Mobs", "resources", RP_UUID))
        archive.writestr("textures/entity/mob.png", png(16, 16))
    path = os.path.join(folder, "Mob Kit.mcaddon")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.write(inner, "Mobs.mcpack")
        archive.writestr("Mobs.mcpack/manifest.json", manifest("Mobs", "resources", RP_UUID))
        archive.writestr("Mobs.mcpack/textures/entity/mob.png", png(16, 16))
    os.remove(inner)
    refused_naming(d, ctx, "inner-archive-beside-folder", path, "one place, one over the other: Mobs.mcpack and Mobs.mcpack/")


def skin_pack(name, uuid):
    skins = {"skins": [{"localization_name": f"{name}_one", "geometry": "geometry.humanoid.custom", "texture": "one.png", "type": "free"}],
             "serialize_name": name, "localization_name": name}
    return {f"{name}/manifest.json": manifest(name, "skin_pack", uuid), f"{name}/skins.json": json.dumps(skins),
            f"{name}/texts/en_US.lang": f"skinpack.{name}={name}\nskin.{name}.{name}_one=One\n", f"{name}/one.png": png(64, 64)}


def check_two_skin_packs_told_apart(d, ctx):
    """Two loose skin packs would meet in the project's one skin pack folder: the unpack refuses
    them, and the toast names both."""
    files = {**skin_pack("Red", SKIN_UUID), **skin_pack("Blue", "0d5e6f70-8192-4da3-8ebf-3a4b5c6d7e85")}
    path = python_zip(os.path.join(data_folder(ctx), "Two Crews.zip"), files)
    open_import_dialog(d)
    pick(d, path)
    found_items(d)
    press(d, "Import")
    said = "Two packs of the pick, in "
    toast = poll(d, "the refusal's toast", lambda: said in d.run(TOASTS) and d.run(TOASTS),
                 lambda: f"; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    d.screenshot("import-two-skin-packs")
    expect("Red" in toast and "Blue" in toast and "Content/skin_pack" in toast, f"the toast says {toast!r}")
    time.sleep(0.5)
    out_folders = [app_data(ctx, "Projects", uuid, "out", "Content", "skin_pack")
                   for uuid, _ in stored_projects(ctx)]
    merged = [folder for folder in out_folders if os.path.isfile(os.path.join(folder, "manifest.json"))
              and "Red" in open(os.path.join(folder, "manifest.json")).read()]
    expect(not merged, f"a skin pack of the refused pick was unpacked: {merged!r}")


STEPS = {
    "importing": [
        ("a Unicode Path name repeating the manifest's refused, naming it", check_unicode_path_over_the_manifest, 45),
        ("an inner archive beside a folder of its name refused, naming both", check_inner_archive_beside_its_folder, 45),
        ("two skin packs of one pick refused, naming both", check_two_skin_packs_told_apart, 45),
    ],
}
