"""Picks whose entries would be written to one place, one over the other: the creator is told
which two, and nothing of the pick is written."""

import json
import os
import struct
import zipfile
import zlib

from checks.common import stored_projects
from checks.creator_steps import manifest, pick, png
from checks.importing import RP_UUID, data_folder, refusal_of
from driver import expect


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


STEPS = {
    "importing": [
        ("a Unicode Path name repeating the manifest's refused, naming it", check_unicode_path_over_the_manifest, 45),
        ("an inner archive beside a folder of its name refused, naming both", check_inner_archive_beside_its_folder, 45),
    ],
}
