"""The world, dynamic-world, texture-pack and add-on pages filled in by typing, in English and in
Spanish, with every field found in project.json, also after the application starts again.

The packs themselves come in through the import dialog, which these checks do not drive: each
check starts a project on the start page, then hands the store loaded pack records, as an import
would leave them, and goes to the page by the step buttons."""

import json
import os
import time

from checks.common import START_BUTTON, home_texts, stored_projects, wait_for_settings, web_log_tail
from checks.languages import switch_language
from driver import APP, ROOT, StepFailed, expect, poll

DICTIONARIES = {code: json.load(open(os.path.join(ROOT, "web", "dictionaries", f"{code}.json"), encoding="utf-8"))
                for code in ("en", "es")}

# What each check typed, by pack type, for the restart to find again.
TYPED = {}

SET_UP = """
const [kind] = arguments;
const store = window.__vellumarkAutomation && window.__vellumarkAutomation.store;
if (!store) return "no store";
const pack = (moduleType, header) => ({
  file: null, filePath: "", defaultLangIndex: 0, importType: "FOLDER",
  texts: [{packTextLanguage: "en_US.lang", packName: "", packDescription: "", translations: []}],
  manifest: {format_version: 2, header: {name: "pack.name", description: "pack.description", uuid: crypto.randomUUID(),
             version: [1, 0, 0], ...header}, modules: [{type: moduleType, uuid: crypto.randomUUID(), version: [1, 0, 0]}]},
});
const state = store.getState();
if (kind === "world" || kind === "dynamic_world") {
  state.updateWorldPackProps({
    world: pack("world_template", {base_game_version: [1, 16, 0], lock_template_options: true}),
    behaviorPack: pack("data", {min_engine_version: [1, 16, 0]}),
    resourcePack: pack("resources", {min_engine_version: [1, 16, 0]}),
  });
} else if (kind === "texture") {
  state.updateResourcePackProps(pack("resources", {min_engine_version: [1, 21, 40]}), "TEXTURE_PACK");
} else {
  state.updateBehaviorPackProps(pack("data", {min_engine_version: [1, 21, 40]}), "ADDON");
  state.updateResourcePackProps(pack("resources", {min_engine_version: [1, 21, 40]}), "ADDON");
}
return "ok";
"""


def text_of(code, key):
    node = DICTIONARIES[code]
    for part in key.split("."):
        node = node[part]
    return node


def start_project(d, kind, route):
    if d.run("return location.pathname") != "/":
        d.go(APP)
    d.wait_for("return document.readyState === 'complete' && !!document.querySelector(arguments[0])", "the start page", START_BUTTON)
    d.click(f'.pack-tile[data-kind="{kind}"] .pack-tile__square')
    d.wait_for("return !document.querySelector(arguments[0]).disabled", "the start button to open", START_BUTTON)
    d.click(START_BUTTON)
    d.wait_for("return location.pathname.startsWith('/project/')", "a project page")
    answer = d.run(SET_UP, kind)
    expect(answer == "ok", f"setting up the packs: {answer!r}")
    while (here := d.run("return location.pathname")) != route:
        expect(d.run("return !document.querySelector('.project-frame__nav--forward').disabled"), f"no step leads to {route}")
        d.click(".project-frame__nav--forward")
        # One step at a time: a second click before the page has moved would skip the wanted one.
        d.wait_for("return location.pathname !== arguments[0]", f"the step after {here}", here)
    d.wait_for("return !!document.querySelector('[data-form] [data-action=toggle]')", f"the forms of {route}")


def field(form, name):
    return f'[data-form="{form}"] [name="{name}"]'


def type_into(d, css, text):
    element = d.find(css)
    d.cmd("POST", f"/element/{element}/clear", {})
    d.cmd("POST", f"/element/{element}/value", {"text": text})
    value = d.run("return document.querySelector(arguments[0]).value", css)
    expect(value == text, f"{css} shows {value!r} after typing {text!r}")


def choose_version(d, css, choice):
    d.click(css)
    d.wait_for("return !!document.querySelector(arguments[0])", "the version list", css.rsplit(" ", 1)[0] + " [role=option]")
    options = d.run("return [...document.querySelector(arguments[0]).closest('.select-input').querySelectorAll('[role=option]')]"
                    ".map(o => o.textContent)", css)
    expect(choice in options, f"{choice} is not offered: {options!r}")
    index = options.index(choice) + 1
    d.click(f"{css.rsplit(' ', 1)[0]} [role=option]:nth-child({index})")
    d.wait_for("return document.querySelector(arguments[0]).value === arguments[1]", f"{choice} taken", css, choice)


def fill_form(d, form, values):
    for name, value in values.items():
        if name == "minEngineVersion":
            choose_version(d, field(form, name), value)
        else:
            type_into(d, field(form, name), value)


def project_of(ctx, pack_type):
    found = [project for _, project in stored_projects(ctx) if project.get("packType") == pack_type]
    return found[-1] if found else None


def wait_for_project(d, ctx, pack_type, what, condition):
    holder = {}

    def probe():
        holder["project"] = project_of(ctx, pack_type)
        return holder["project"] is not None and condition(holder["project"])

    poll(d, what, probe, lambda: f"; project.json: {json.dumps(holder.get('project'))[:1500]}; web log: {web_log_tail(ctx)!r}")


def version(text):
    return [int(part) for part in text.split(".")]


def holds_form(pack, values):
    text = next(entry for entry in pack["texts"] if entry["packTextLanguage"] == "en_US.lang")
    header = pack["manifest"]["header"]
    engine = header.get("base_game_version", header.get("min_engine_version"))
    wanted = {"packName": text["packName"], "packDescription": text["packDescription"],
              "version": header.get("version"), "minEngineVersion": engine}
    expected = {name: version(value) if "ersion" in name else value for name, value in values.items()}
    return all(wanted[name] == value for name, value in expected.items())


def check_refused_version(d, css, stored_path, ctx, pack_type, code):
    """Types "1..0": the field keeps it with its message, and the project never takes it."""
    type_into(d, css, "1..0")
    message = text_of(code, "pack.errors.invalidVersion")
    d.wait_for("return [...document.querySelector(arguments[0]).parentElement.querySelectorAll('[role=alert]')]"
               ".some(a => a.textContent === arguments[1])", f"the message {message!r}", css, message)
    time.sleep(0.5)
    stored = stored_path(project_of(ctx, pack_type))
    expect(stored is None or all(isinstance(part, int) for part in stored), f"a refused version reached the file: {stored!r}")


WORLD_VALUES = {
    "world": {"packName": "Sky", "version": "1.2.0", "minEngineVersion": "1.21.40", "packDescription": "Isles"},
    "behaviorPack": {"packName": "Mobs", "version": "1.0.3", "minEngineVersion": "1.21.50", "packDescription": "Fly"},
    "resourcePack": {"packName": "Look", "version": "2.0.1", "minEngineVersion": "1.21.40", "packDescription": "Fog"},
}


def world_pack_filled(field_name, values):
    def condition(project):
        holder = project.get(field_name) or {}
        return all(holder.get(part) and holds_form(holder[part], values[part]) for part in values)
    return condition


def fill_pack_forms(d, ctx, pack_type, form, holder, values, refused_part, code):
    """Types `values` into the page's forms, finds them in project.json, has one version refused
    and typed again, and keeps what was typed for the restart."""
    for part, part_values in values.items():
        fill_form(d, f"{form}-{part}", part_values)
    wait_for_project(d, ctx, pack_type, f"the {pack_type} page's fields in project.json", world_pack_filled(holder, values))
    version_field = field(f"{form}-{refused_part}", "version")
    check_refused_version(d, version_field, lambda p: p[holder][refused_part]["manifest"]["header"]["version"], ctx, pack_type, code)
    type_into(d, version_field, values[refused_part]["version"])
    TYPED[pack_type] = values


def check_world_page(d, ctx):
    start_project(d, "world", "/project/world/")
    fill_pack_forms(d, ctx, "world", "WORLD", "worldPack", WORLD_VALUES, "behaviorPack", "en")


def check_world_page_in_spanish(d, ctx):
    switch_language(d, "es")
    label = text_of("es", "bw.packName")
    d.wait_for("return document.querySelector('[data-form=\"WORLD-world\"] label').textContent === arguments[0]", "the Spanish labels", label)
    toggle = d.run("return document.querySelector('[data-form=\"WORLD-world\"] [data-action=toggle]').textContent")
    expect(toggle == f"{text_of('es', 'bw.delete')} {text_of('es', 'bw.worldPack')}", f"the world button reads {toggle!r}")
    values = {"packName": "Islas", "packDescription": "Nubes"}
    fill_form(d, "WORLD-world", values)
    # Naming and describing the world names and describes its two packs after it.
    TYPED["world"] = {
        "world": {**WORLD_VALUES["world"], **values},
        "behaviorPack": {**WORLD_VALUES["behaviorPack"], "packName": values["packName"] + " Behavior Pack", "packDescription": values["packDescription"]},
        "resourcePack": {**WORLD_VALUES["resourcePack"], "packName": values["packName"] + " Resource Pack", "packDescription": values["packDescription"]},
    }
    wait_for_project(d, ctx, "world", "the Spanish edits in project.json", world_pack_filled("worldPack", TYPED["world"]))
    # The next run starts in the language settings.json holds, and settings are saved a moment after the change.
    wait_for_settings(d, ctx, "language es", lambda s: s.get("language") == "es")


DYNAMIC_VALUES = {
    "world": {"packName": "Duna", "version": "1.0.1", "minEngineVersion": "1.21.50", "packDescription": "Arena"},
    "behaviorPack": {"packName": "Bichos", "version": "1.1.0", "minEngineVersion": "1.21.40", "packDescription": "Sol"},
    "resourcePack": {"packName": "Tono", "version": "1.0.2", "minEngineVersion": "1.21.50", "packDescription": "Ocre"},
}


def check_dynamic_world_page(d, ctx):
    home_texts(d, text_of("es", "home.selectPackTypeToBegin"), "the Spanish start page")
    start_project(d, "dynamic_world", "/project/dynamic/")
    label = d.run("return document.querySelector('[data-form=\"DYNAMIC_WORLD-world\"] label').textContent")
    expect(label == text_of("es", "bw.packName"), f"the dynamic world's first label reads {label!r}")
    fill_pack_forms(d, ctx, "dynamic_world", "DYNAMIC_WORLD", "dynamicWorldPack", DYNAMIC_VALUES, "world", "es")
    expect(project_of(ctx, "dynamic_world")["worldPack"] is None, "a dynamic world project got a world pack")


TEXTURE_VALUES = {"packName": "Nítido", "version": "3.0.0", "packDescription": "Claro"}


def texture_filled(values):
    return lambda project: holds_form(project.get("texturePack") or {"texts": [], "manifest": {"header": {}}}, values)


def check_texture_page(d, ctx):
    start_project(d, "texture", "/project/texture-pack/")
    toggle = d.run("return document.querySelector('[data-form=\"texturePack\"] [data-action=toggle]').textContent")
    expect(toggle == f"{text_of('es', 'bw.delete')} {text_of('es', 'home.texturePack')}", f"the texture button reads {toggle!r}")
    fill_form(d, "texturePack", TEXTURE_VALUES)
    wait_for_project(d, ctx, "texture", "the texture pack's fields in project.json", texture_filled(TEXTURE_VALUES))
    check_refused_version(d, field("texturePack", "version"), lambda p: p["texturePack"]["manifest"]["header"]["version"], ctx, "texture", "es")
    type_into(d, field("texturePack", "version"), TEXTURE_VALUES["version"])
    TYPED["texture"] = TEXTURE_VALUES
    switch_language(d, "en")
    # The next start reads the language from settings.json: the run must not end before it is there.
    wait_for_settings(d, ctx, "language en", lambda s: s.get("language") == "en")


ADDON_VALUES = {
    "behaviorPack": {"packName": "Bst", "version": "1.4.0", "minEngineVersion": "1.21.50", "packDescription": "Roam"},
    "resourcePack": {"packName": "Look", "version": "1.4.1", "minEngineVersion": "1.21.40", "packDescription": "Fur"},
}


def check_addon_page(d, ctx):
    home_texts(d, text_of("en", "home.selectPackTypeToBegin"), "the English start page")
    start_project(d, "add_on", "/project/addon/")
    fill_pack_forms(d, ctx, "add_on", "ADDON", "addonPack", ADDON_VALUES, "resourcePack", "en")


ADDON_FACTS = """const a = window.__vellumarkAutomation.store.getState().project.addonPack;
return ['behaviorPack', 'resourcePack'].map(k => a[k] && {texts: a[k].texts, header: a[k].manifest.header, deps: a[k].manifest.dependencies,
  modules: a[k].manifest.modules, importType: a[k].importType, file: !!a[k].file});"""
STEP_COLOURS = "return Object.fromEntries([...document.querySelectorAll('.step-progress__step')].map(b => [b.getAttribute('aria-label'), getComputedStyle(b).backgroundColor]))"
RASPBERRY, YELLOW, NIGHT_BLUE = "rgb(199, 27, 119)", "rgb(234, 179, 8)", "rgb(36, 50, 106)"


def check_step_colours_after_filling(d, ctx):
    # The add-on's forms were filled by typing; its art page was left empty.
    expect(d.run(STEP_COLOURS) == {"Art": YELLOW, "Add-on": RASPBERRY, "LET THE MAGIC BEGIN": NIGHT_BLUE},
           f"the steps on the add-on page: {d.run(STEP_COLOURS)!r}")
    d.click(".project-frame__nav--forward")
    d.wait_for("return location.pathname === '/project/package/'", "the package page")
    wanted = {"Art": YELLOW, "Add-on": RASPBERRY, "LET THE MAGIC BEGIN": RASPBERRY}
    poll(d, "the filled add-on step in raspberry and the empty art step in yellow", lambda: d.run(STEP_COLOURS) == wanted,
         lambda: f"; steps {d.run(STEP_COLOURS)!r}; add-on {json.dumps(d.run(ADDON_FACTS))}")
    d.screenshot("step-progress-after-filling")


def check_kept_after_restart(d, ctx):
    home_texts(d, text_of("en", "home.selectPackTypeToBegin"), "the start page after a restart")
    expect(set(TYPED) == {"world", "dynamic_world", "texture", "add_on"}, f"an earlier check did not finish: {sorted(TYPED)!r}")
    conditions = {
        "world": world_pack_filled("worldPack", TYPED["world"]),
        "dynamic_world": world_pack_filled("dynamicWorldPack", TYPED["dynamic_world"]),
        "texture": texture_filled(TYPED["texture"]),
        "add_on": world_pack_filled("addonPack", TYPED["add_on"]),
    }
    for pack_type, condition in conditions.items():
        project = project_of(ctx, pack_type)
        if project is None or not condition(project):
            raise StepFailed(f"project.json of the {pack_type} project lost fields: {json.dumps(project)[:1500]}")


STEPS = {
    "pack pages: world": [
        ("world page filled in English", check_world_page, 420),
        ("world page in Spanish", check_world_page_in_spanish, 300),
    ],
    "pack pages: dynamic world": [("dynamic-world page filled in Spanish", check_dynamic_world_page, 420)],
    "pack pages: texture pack": [("texture-pack page filled in Spanish", check_texture_page, 420)],
    "pack pages: add-on": [
        ("add-on page filled in English", check_addon_page, 420),
        ("the step colours follow the filled pages", check_step_colours_after_filling, 60),
    ],
    "pack pages: restart": [("every field kept after a restart", check_kept_after_restart, 120)],
}
