"""The WebDriver side of the end-to-end checks: the few commands they need, each with a time
limit, the WebKitWebDriver process, and helpers shared by the checks files."""

import base64
import contextlib
import json
import os
import resource
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN_DIR = os.environ.get("VELLUMARK_BIN_DIR", os.path.join(ROOT, "build", "bin"))
EXE = os.path.join(BIN_DIR, "vellumark")
SHOTS = os.path.join(ROOT, "build", "e2e")
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
APP = "vellumark://localhost/"


class StepFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise StepFailed(message)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """The few WebDriver commands the checks need; every request carries a time limit."""

    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None
        self.deadline = time.monotonic() + 60

    def remaining(self):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise StepFailed("step time limit passed")
        return left

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=self.remaining()) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as failure:
            raise StepFailed(f"{method} {path}: {failure.code} {failure.read()[:500]!r}") from None
        except (socket.timeout, TimeoutError):
            raise StepFailed(f"{method} {path}: no answer within the step's time limit") from None

    def cmd(self, method, path, body=None):
        return self.request(method, f"/session/{self.session}{path}", body)

    def open(self, args):
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": EXE, "args": args}}}}
        self.session = self.request("POST", "/session", caps)["sessionId"]
        self.cmd("POST", "/timeouts", {"script": 60000, "pageLoad": 30000, "implicit": 0})

    def close(self):
        if self.session:
            with contextlib.suppress(Exception):
                self.deadline = time.monotonic() + 15
                self.request("DELETE", f"/session/{self.session}")
            self.session = None

    def run(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)})

    def go(self, url):
        self.cmd("POST", "/url", {"url": url})

    def find(self, css):
        return self.cmd("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]

    def click(self, css):
        self.cmd("POST", f"/element/{self.find(css)}/click", {})

    def wait_for(self, script, what, *args):
        while True:
            value = self.run(script, *args)
            if value:
                return value
            if self.deadline - time.monotonic() < 0.3:
                raise StepFailed(f"timed out waiting for {what}")
            time.sleep(0.2)

    def screenshot(self, name):
        with contextlib.suppress(Exception):
            self.deadline = max(self.deadline, time.monotonic() + 10)
            # The capture shows the last frame the window painted, which can be older than the page
            # the checks just read: images still decoding, a menu opened by the last click, a
            # dialog still fading in.
            self.run_async(PAINTED)
            png = base64.b64decode(self.cmd("GET", "/screenshot"))
            with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
                out.write(png)


PAINTED = """
const done = arguments[arguments.length - 1];
const loading = [...document.images].filter(image => !image.complete)
  .map(image => new Promise(loaded => { image.addEventListener("load", loaded, {once: true}); image.addEventListener("error", loaded, {once: true}); }));
// A dialog fading in would be caught half drawn; endless animations (spinners) are not waited for.
const settling = (document.getAnimations ? document.getAnimations() : [])
  .filter(animation => animation.effect && animation.effect.getComputedTiming().iterations !== Infinity)
  .map(animation => animation.finished.catch(() => undefined));
const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
Promise.race([Promise.all([...loading, ...settling]), new Promise(late => setTimeout(late, 2000))]).then(painted);
"""


INVOKE = """
const [name, args] = arguments; const done = arguments[arguments.length - 1];
window.__SHELL__.invoke(name, args).then(v => done({ok: true, value: v}), e => done({ok: false, error: e}));
"""


def invoke(driver, name, args):
    return driver.run_async(INVOKE, name, args)


def answer_next_dialog(driver, answer, dialog=None):
    """Queues what the next native dialog answers, without showing it: a path or a list of paths
    for "open", a path for "save", true or false for "confirm" and "ask", None to cancel. With
    `dialog` ("open", "save", "message", "confirm", "ask") a dialog of another kind fails its call.
    The paths are granted to the page as a real pick would grant them."""
    args = {"answer": answer}
    if dialog is not None:
        args["dialog"] = dialog
    queued = invoke(driver, "plugin:e2e|answer_dialog", args)
    expect(queued == {"ok": True, "value": None}, f"queueing a dialog answer: {queued!r}")


def poll(driver, what, probe, detail=lambda: ""):
    """Calls `probe` until it gives something true, within the step's time limit."""
    while True:
        value = probe()
        if value:
            return value
        if driver.deadline - time.monotonic() < 0.3:
            raise StepFailed(f"timed out waiting for {what}{detail()}")
        time.sleep(0.1)


def without_realtime_threads():
    """The command prefix and the limit that keep the window's processes from making threads
    real-time, as in a creator's session: no CAP_SYS_NICE and no real-time priority allowed.
    WebKit makes some of its threads real-time whenever the process may, and as root (as the
    checks and benchmarks run on the build machines) nothing bounds how long they hold a
    processor: the window process's message-receiving thread has held the one its main thread
    waited on for half a second."""
    prefix = ["setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice"] if os.geteuid() == 0 else []
    return prefix, lambda: resource.setrlimit(resource.RLIMIT_RTPRIO, (0, 0))


@contextlib.contextmanager
def webdriver(env, log_path, realtime_threads=True):
    """WebKitWebDriver under a virtual display; the benchmarks pass `realtime_threads=False` to
    measure the window as a creator's session runs it."""
    port = free_port()
    log = open(log_path, "ab")
    prefix, limits = ([], None) if realtime_threads else without_realtime_threads()
    process = subprocess.Popen([*prefix, "xvfb-run", "-a", "WebKitWebDriver", f"--port={port}"], env=env,
                               stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                               preexec_fn=limits)
    try:
        driver = Driver(port)
        driver.deadline = time.monotonic() + 30
        while True:
            with contextlib.suppress(Exception):
                if driver.request("GET", "/status").get("ready"):
                    break
            if process.poll() is not None:
                raise StepFailed("WebKitWebDriver ended at start; see " + log_path)
            driver.remaining()
            time.sleep(0.2)
        yield driver
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        log.close()
