"""An import into an open add-on project killed as it moves the pack's files into the package
tree, while a packaging run holds that tree: the application killed (kill -9) after the move's
first change, half way and at its last change, and once only its web process. After each, the
next start has every file of the pack in the tree (the new version where the import brought one,
the old one where not), and a package made then, of the project opened again from the start
page's offer of the killed run's project, holds every file."""

import os
import signal
import time
import zipfile

from checks.common import app_data, stored_projects, web_log_tail
from checks.creator_steps import (START, TOASTS, found_items, import_into_new_project, manifest, output_path, package_by_click,
                                  pick, png, press)
from checks.packaging import ADD_ARTS, e2e_call
from checks.window_life import web_processes
from driver import StepFailed, answer_next_dialog, expect, poll

BP_UUID = "3c5d7e9f-1a2b-4c3d-8e4f-5a6b7c8d9e01"
RP_UUID = "3c5d7e9f-1a2b-4c3d-8e4f-5a6b7c8d9e02"
PACKS = {"Kill_BP": "behavior_packs", "Kill_RP": "resource_packs"}
# The files a package run writes again from the project's record: they are in the tree, but not
# as the archive had them.
REWRITTEN = ("manifest.json", "pack_icon.png", "texts/")


def pack_versions():
    """Two versions of one add-on of about 2,000 files, as "pack/relative path" -> bytes. The second
    brings new contents for most files and new files, and meets the first in every way: folders
    that hold all the first one held (loot of entities, block textures), folders that lack a file
    of the first (chest loot, mob sounds), a file where the first had a folder and a folder where it
    had a file, and folders the first lacks."""
    old, new = {}, {}
    for version, files in ((1, old), (2, new)):
        for pack, module, uuid in (("Kill_BP", "data", BP_UUID), ("Kill_RP", "resources", RP_UUID)):
            files[f"{pack}/manifest.json"] = manifest("pack.name", module, uuid).encode()
            files[f"{pack}/pack_icon.png"] = png(64, 64, (30 * version, 120, 200, 255))
            files[f"{pack}/texts/en_US.lang"] = f"pack.name={pack} v{version}\npack.description=Killed imports\n".encode()
        for index in range(400):
            files[f"Kill_BP/entities/mob_{index}.json"] = f'{{"version": {version}, "mob": {index}}}'.encode()
            files[f"Kill_BP/loot_tables/chests/chest_{index}.json"] = f'{{"version": {version}, "chest": {index}}}'.encode()
        for index in range(500):
            files[f"Kill_RP/sounds/mob/sound_{index}.fsb"] = f"FSB5 version {version} sound {index}".encode()
        for index in range(200):
            files[f"Kill_RP/textures/blocks/block_{index}.png"] = png(4, 4, (version * 60, index % 250, 40, 255))
    old["Kill_BP/loot_tables/chests/only_in_the_first.json"] = b'{"kept": true}'
    old["Kill_RP/sounds/mob/only_in_the_first.fsb"] = b"FSB5 kept"
    old["Kill_BP/biomes"] = b"the biomes as a file"
    new["Kill_BP/biomes/plains.biome.json"] = b'{"biome": "plains"}'
    new["Kill_BP/biomes/desert.biome.json"] = b'{"biome": "desert"}'
    old["Kill_RP/models/entity/old.geo.json"] = b'{"geometry": "old"}'
    new["Kill_RP/models"] = b"the models as a file"
    for index in range(150):
        new[f"Kill_BP/loot_tables/entities/drop_{index}.json"] = f'{{"drop": {index}}}'.encode()
        new[f"Kill_RP/textures/items/item_{index}.png"] = png(4, 4, (10, index, 200, 255))
    return old, new


def merged(old, new):
    """The tree once the second version is imported over the first: a new file in place of the
    old, a new file in place of an old folder, a new folder in place of an old file."""
    tree = dict(old)
    for path, content in new.items():
        parts = path.split("/")
        for end in range(1, len(parts)):
            tree.pop("/".join(parts[:end]), None)
        for below in [name for name in tree if name.startswith(path + "/")]:
            del tree[below]
        tree[path] = content
    return tree


def rewritten(pack_path):
    return pack_path.split("/", 1)[1].startswith(REWRITTEN)


def in_tree(pack_path):
    pack, relative = pack_path.split("/", 1)
    return f"Content/{PACKS[pack]}/{pack}/{relative}"


def archives(ctx):
    if "kill_archives" not in ctx:
        folder = os.path.join(ctx["tmp"], "import-kills")
        os.makedirs(folder, exist_ok=True)
        old, new = pack_versions()
        paths = []
        for name, files in (("Killed Add-On v1.mcaddon", old), ("Killed Add-On v2.mcaddon", new)):
            path = os.path.join(folder, name)
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
                for entry, content in files.items():
                    archive.writestr(entry, content)
            paths.append(path)
        ctx["kill_archives"] = (paths[0], paths[1], merged(old, new))
    return ctx["kill_archives"]


def project_folder(ctx, uuid):
    return app_data(ctx, "Projects", uuid)


def packs_on_disk(ctx, uuid):
    """Every file below the two packs' folders of the tree, relative to "out"."""
    out = os.path.join(project_folder(ctx, uuid), "out")
    found = {}
    for pack, kind in PACKS.items():
        top = os.path.join(out, "Content", kind, pack)
        for folder, _, names in os.walk(top):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as stored:
                    found[os.path.relpath(path, out)] = stored.read()
    return found


def tree_problems(ctx, uuid, expected):
    """What the tree lacks or holds wrongly against the expected files, in a few words; empty
    when it is whole."""
    found = packs_on_disk(ctx, uuid)
    wanted = {in_tree(path): content for path, content in expected.items()}
    missing = sorted(set(wanted) - set(found))
    # A pack's list of languages is written beside its language files when the pack has none.
    stray = sorted(path for path in set(found) - set(wanted) if not path.endswith("/texts/languages.json"))
    differ = sorted(in_tree(path) for path, content in expected.items()
                    if in_tree(path) in found and found[in_tree(path)] != content and not rewritten(path))
    problems = []
    if missing:
        problems.append(f"{len(missing)} missing ({missing[:5]!r})")
    if stray:
        problems.append(f"{len(stray)} not of the pack ({stray[:5]!r})")
    if differ:
        problems.append(f"{len(differ)} with other contents ({differ[:5]!r})")
    left = [name for name in os.listdir(project_folder(ctx, uuid)) if name.startswith("import-")]
    if left:
        problems.append(f"the project's folder still holds {left!r}")
    return "; ".join(problems)


def open_project_uuid(d):
    return d.run("const p = window.__vellumarkAutomation.store.getState().project; return p ? p.uuid : null")


def new_project_of_first_version(d, ctx):
    """The first version imported into a new project, given its artwork, on its package page."""
    first, _, _ = archives(ctx)
    before = {name for name, _ in stored_projects(ctx)}
    import_into_new_project(d, ctx, first, ["behaviorPack", "resourcePack"])
    uuid = poll(d, "the new add-on project", lambda: (lambda u: u if u and u not in before else None)(open_project_uuid(d)))
    filled = d.run_async(ADD_ARTS)
    expect(filled.get("ok"), f"adding the artwork: {filled.get('error')}")
    go_to_package_page(d)
    return uuid


def go_to_package_page(d):
    d.run("window.__vellumarkAutomation.push('/project/package/')")
    d.wait_for("return !!document.querySelector(arguments[0])", "the package page's start button", START)


def import_second_version(d, ctx):
    """The second version picked for the open project from the File menu, and Import pressed."""
    _, second, _ = archives(ctx)
    d.click('[data-menu="file"]')
    d.wait_for("return !!document.querySelector('[data-action=\"openImport\"]')", "the File menu")
    d.click('[data-action="openImport"]')
    d.wait_for("return !!document.querySelector('.import-dialog')", "the import dialog")
    pick(d, second)
    found = found_items(d)
    expect("behaviorPack" in found and "resourcePack" in found, f"the dialog lists {found!r}")
    press(d, "Import")


def import_ended(d, ctx):
    poll(d, "the import into the open project to end",
         lambda: d.run("return !document.querySelector('.import-dialog')"),
         lambda: f"; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    failed = d.run("return [...document.querySelectorAll('[data-sonner-toast][data-type=\"error\"]')].map(t => t.textContent)")
    expect(not failed, f"the import into the open project failed: {failed!r}")


def check_import_into_open_project(d, ctx):
    """Nothing stopping it, the second version imported into the open project leaves the tree as
    the pack says; the changes its move made tell where the kills below fall."""
    uuid = new_project_of_first_version(d, ctx)
    package_by_click(d, ctx, "add-on", output_path(ctx, "first-version.zip"))
    import_second_version(d, ctx)
    import_ended(d, ctx)
    expect(open_project_uuid(d) == uuid, "the import did not go into the open project")
    changes = e2e_call(d, "move_paused", {})["changes"]
    expect(changes > 1000, f"the move made {changes} changes: the folders did not meet one file at a time")
    ctx["kill_move_changes"] = changes
    poll(d, "the tree as the pack says", lambda: not tree_problems(ctx, uuid, archives(ctx)[2]),
         lambda: f": {tree_problems(ctx, uuid, archives(ctx)[2])}")


def killed_during_held_run(d, ctx, after, web_process_only=False):
    """A new project of the first version; a package run of it held, the second version imported
    meanwhile, the run let go, and the move stopped after `after` changes for the kill."""
    uuid = new_project_of_first_version(d, ctx)
    e2e_call(d, "hold_answer", {"command": "package_pack"})
    answer_next_dialog(d, output_path(ctx, "held.zip"), "save")
    d.click(START)
    poll(d, "the run waiting on package_pack", lambda: e2e_call(d, "held_answer", {"command": "package_pack"}).get("arrived"),
         lambda: f"; toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    d.click(".project-frame__nav--back")
    d.wait_for("return location.pathname === '/project/addon/'", "the add-on page while the run waits")
    import_second_version(d, ctx)
    poll(d, "the archive written while its answer is held",
         lambda: e2e_call(d, "held_answer", {"command": "package_pack"}).get("answered"))
    # A page killed with it cannot let the move go on: the move then goes on by itself.
    e2e_call(d, "pause_moves", {"after": after, **({"at_most_ms": 8000} if web_process_only else {})})
    e2e_call(d, "release_answer", {"command": "package_pack"})
    poll(d, f"the move stopped after {after} changes", lambda: e2e_call(d, "move_paused", {}).get("paused"),
         lambda: f" ({e2e_call(d, 'move_paused', {})!r}); toasts {d.run(TOASTS)!r}; web log {web_log_tail(ctx)!r}")
    d.screenshot(f"import-kill-moving-{after}")
    ctx["killed_import"] = uuid
    home = ctx["env"]["HOME"]
    victims = web_processes(home) if web_process_only else web_processes(home, "vellumark")
    expect(victims, "the application's processes were not found")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    if not web_process_only:
        return
    # The driver's session ended with the web process; the move goes on in the application, and the
    # new page finishes what is left of it. Then the application is killed too, so that the next
    # start opens the project again and packages it.
    poll(d, "a new web process", lambda: [pid for pid in web_processes(home) if pid not in victims])
    expected = archives(ctx)[2]
    poll(d, "the tree as the pack says after the web process died", lambda: not tree_problems(ctx, uuid, expected),
         lambda: f": {tree_problems(ctx, uuid, expected)}; web log {web_log_tail(ctx)!r}")
    for pid in web_processes(home, "vellumark"):
        os.kill(pid, signal.SIGKILL)


def check_tree_whole_after_kill(d, ctx):
    """The start after the kill finishes the move: the tree holds every file of the pack."""
    uuid = ctx.get("killed_import")
    if uuid is None:
        raise StepFailed("no import was killed in the run before")
    ctx["packaged_after_kill"] = None
    expected = archives(ctx)[2]
    d.wait_for("return !!window.__SHELL__ && !!document.querySelector('.home__buttons button')", "the start page")
    poll(d, "the tree as the pack says", lambda: not tree_problems(ctx, uuid, expected),
         lambda: f": {tree_problems(ctx, uuid, expected)}; web log {web_log_tail(ctx)!r}")
    ctx["killed_import"] = None
    ctx["packaged_after_kill"] = uuid


def check_packaged_after_kill(d, ctx):
    """The killed import's project, offered on the start page, opened again and packaged: the
    archive holds every file of the pack."""
    uuid = ctx.get("packaged_after_kill")
    if uuid is None:
        raise StepFailed("the tree was not whole after the kill")
    expected = archives(ctx)[2]
    deadline, d.deadline = d.deadline, min(d.deadline, time.monotonic() + 20)
    try:
        d.wait_for("return !!document.querySelector('.reopen-offer__reopen')", "the offer to open the project again")
    except StepFailed as failure:
        raise StepFailed(f"{failure}: the start after a kill offers no way to open the project again") from None
    d.deadline = deadline
    d.click(".reopen-offer__reopen")
    d.wait_for("return location.pathname === '/project/art/'", "the art page of the reopened project")
    expect(open_project_uuid(d) == uuid, f"the reopened project is {open_project_uuid(d)!r}, not {uuid!r}")
    d.click(".project-frame__nav--forward")
    d.wait_for("return location.pathname === '/project/addon/'", "the add-on page of the reopened project")
    d.click(".project-frame__nav--forward")
    d.wait_for("return !!document.querySelector(arguments[0])", "the package page's start button", START)
    target = output_path(ctx, "after-the-kill.zip")
    package_by_click(d, ctx, "add-on", target)
    with zipfile.ZipFile(target) as archive:
        entries = set(archive.namelist())
        for path, content in expected.items():
            entry = in_tree(path)
            expect(entry in entries, f"{entry} is not in the package made after the kill")
            if not rewritten(path):
                expect(archive.read(entry) == content, f"{entry} in the package is not the pack's file")


# Each start after a kill: the tree checked on disk, then the project opened again and packaged.
AFTER_KILL = [
    ("after the kill the tree holds every file of the pack", check_tree_whole_after_kill, 120),
    ("the project opened again after the kill makes a package of every file", check_packaged_after_kill, 120),
]


def change_at(ctx, share):
    changes = ctx.get("kill_move_changes")
    if not changes:
        raise StepFailed("the move's changes were not counted in the run before")
    return max(1, min(changes - 1, int(changes * share)))


STEPS = {
    "import killed at the move's first change": [
        ("the second version of an add-on imported into the open project leaves the tree whole",
         check_import_into_open_project, 240),
        ("the application is killed after the first change of an import's move during a held run",
         lambda d, ctx: killed_during_held_run(d, ctx, 1), 180),
    ],
    "import killed half way through the move": [
        *AFTER_KILL,
        ("the application is killed half way through an import's move during a held run",
         lambda d, ctx: killed_during_held_run(d, ctx, change_at(ctx, 0.5)), 180),
    ],
    "import killed at the move's last change": [
        *AFTER_KILL,
        ("the application is killed before the last change of an import's move during a held run",
         lambda d, ctx: killed_during_held_run(d, ctx, change_at(ctx, 1.0)), 180),
    ],
    "import's web process killed during the move": [
        *AFTER_KILL,
        ("the web process is killed a third of the way through an import's move during a held run",
         lambda d, ctx: killed_during_held_run(d, ctx, change_at(ctx, 0.33), web_process_only=True), 180),
    ],
    "after the import kills": [
        *AFTER_KILL,
    ],
}
