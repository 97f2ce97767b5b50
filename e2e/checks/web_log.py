"""The web interface's own log file."""

import contextlib
import os
import time

from driver import StepFailed


def check_web_log(d, ctx):
    folder = os.path.join(ctx["env"]["XDG_STATE_HOME"], "Vellumark", "logs")
    name = time.strftime("%Y-%m-%d", time.gmtime()) + ".log"
    while True:
        with contextlib.suppress(OSError):
            with open(os.path.join(folder, name)) as log:
                lines = log.read().splitlines()
            if lines and lines[0].startswith("[") and "] [" in lines[0]:
                return
        if d.deadline - time.monotonic() < 0.3:
            found = os.listdir(folder) if os.path.isdir(folder) else []
            raise StepFailed(f"no line in the web log {name}; the logs folder holds {found!r}")
        time.sleep(0.2)


STEPS = {
    "first start": [
        ("a line in the web log", check_web_log, 20),
    ],
}
