"""The three languages of the start page, chosen in Settings and kept across a restart."""

from checks.common import home_texts, open_settings, wait_for_settings
from driver import APP


def check_start_page_english(d, ctx):
    d.go(APP)
    home_texts(d, "Select Pack Type to Begin", "the English start page")
    d.screenshot("start-page-en")


def switch_language(d, code):
    open_settings(d)
    d.wait_for("return !!document.querySelector('[role=dialog] select')", "the language choice in Settings")
    option = d.find(f'[role=dialog] select option[value="{code}"]')
    d.cmd("POST", f"/element/{option}/click", {})
    d.wait_for("return document.querySelector('[role=dialog] select').value === arguments[0]", f"{code} chosen", code)
    close = d.find("[role=dialog] .icon-button")
    d.cmd("POST", f"/element/{close}/click", {})
    d.wait_for("return !document.querySelector('[role=dialog]')", "the Settings dialog to close")


def check_language_to_spanish(d, ctx):
    d.go(APP)
    home_texts(d, "Select Pack Type to Begin", "the start page")
    switch_language(d, "es")
    home_texts(d, "Selecciona un tipo de paquete para empezar", "the Spanish texts")
    wait_for_settings(d, ctx, "language es", lambda s: s.get("language") == "es")


def check_language_kept(d, ctx):
    home_texts(d, "Selecciona un tipo de paquete para empezar", "the Spanish start page after a restart")
    d.screenshot("start-page-es")
    switch_language(d, "fr")
    home_texts(d, "Choisissez un type de pack pour commencer", "the French texts")
    d.screenshot("start-page-fr")
    wait_for_settings(d, ctx, "language fr", lambda s: s.get("language") == "fr")


# The first run ends on the switch to Spanish, which the restart then finds kept.
STEPS = {
    "first start": [
        ("start page in English", check_start_page_english, 20),
        ("language switched to Spanish", check_language_to_spanish, 30),
    ],
    "restart": [
        ("language kept after a restart, then French", check_language_kept, 30),
    ],
}
