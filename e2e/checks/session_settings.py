"""The session record and the first settings in the real window."""

import contextlib
import json
import os

from checks.common import wait_for_settings
from driver import expect, invoke


def check_session_commands(d, ctx):
    d.wait_for("return !!window.__SHELL__", "the command channel")
    answer = invoke(d, "get_session_uuid", {})
    expect(answer["ok"] is True and isinstance(answer["value"], str) and answer["value"], f"get_session_uuid: {answer!r}")
    sessions = os.path.join(ctx["env"]["XDG_DATA_HOME"], "Vellumark", "Sessions")
    on_disk = {}
    for name in sorted(os.listdir(sessions)) if os.path.isdir(sessions) else []:
        with contextlib.suppress(OSError, ValueError):
            with open(os.path.join(sessions, name, "session.json")) as stored:
                on_disk[name] = json.load(stored).get("uuid")
    uuid = answer["value"]
    expect(on_disk.get(uuid) == uuid, f"the page's session {uuid!r} is not the one on disk: {on_disk!r}")
    answer = invoke(d, "bring_to_front", {})
    expect(answer == {"ok": True, "value": None}, f"bring_to_front answered {answer!r}")


def check_first_settings(d, ctx):
    versions = [{"value": "1.21.50", "label": "1.21.50"}, {"value": "1.21.40", "label": "1.21.40"}]
    settings = wait_for_settings(d, ctx, "the version choices", lambda s: s.get("minecraftVersions"))
    expect(ctx["versions_asked"], "the version list server was never asked")
    wanted = {"debug": False, "minecraftVersions": versions, "defaultPartnerArt": None,
              "defaultPartnerArtEnabled": False, "autoImportFile": False, "autoImportPackIcon": True,
              "deleteProjectEveryTime": 5, "language": "en", "animatedLayout": True,
              "projectMetadataAuthors": [], "projectMetadataAuthorsSelectedType": "OVERRIDE"}
    expect(settings == wanted and list(settings) == list(wanted), f"settings.json after a first start: {settings!r}")


STEPS = {
    "first start": [
        ("session uuid and bring_to_front", check_session_commands, 20),
        ("settings.json after a first start", check_first_settings, 20),
    ],
}
