"""The window through what a creator's machine does to it: a second start on the same home."""

import subprocess
import time

from driver import EXE, expect, invoke, poll


def window_visible(d):
    answer = invoke(d, "plugin:window|is_visible", {})
    expect(answer.get("ok") is True, f"is_visible: {answer!r}")
    return answer["value"]


def check_second_start_brings_first_to_front(d, ctx):
    d.wait_for("return !!window.__SHELL__ && !!document.querySelector('.home__buttons button')", "the start page")
    hidden = invoke(d, "plugin:window|hide", {})
    expect(hidden == {"ok": True, "value": None}, f"hiding the window: {hidden!r}")
    expect(not window_visible(d), "the window is still shown after hiding it")
    # The second start has no display of its own: it must end before it would need one.
    env = {key: value for key, value in ctx["env"].items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    started = time.monotonic()
    second = subprocess.run([EXE], env=env, capture_output=True, timeout=20)
    expect(second.returncode == 0, f"the second start ended with {second.returncode}: {second.stderr[-2000:]!r}")
    expect(time.monotonic() - started < 10, "the second start took more than 10 s to end")
    poll(d, "the first window to come to the front", lambda: window_visible(d))


STEPS = {
    "window life": [
        ("a second start brings the first window to the front and ends", check_second_start_brings_first_to_front, 40),
    ],
}
