// Runs the bridge's page script in a fake page and checks what it hands to the command channel.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const source = fs.readFileSync(path.join(process.argv[2], "platform/reporting/bridge_page.js"), "utf8")
  .replace(/__REPORTING_DEBUG__/g, "false");

class FakeXhr {
  constructor() { this.listeners = {}; this.status = 0; }
  open() {}
  send() { this.status = 200; setImmediate(() => (this.listeners.loadend || []).forEach((fn) => fn())); }
  addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
}

function makePage(failCommands) {
  const calls = [];
  const errors = [];
  const listeners = {};
  const page = {
    location: { href: "vellumark://localhost/" },
    crypto: require("node:crypto").webcrypto,
    addEventListener: (type, fn) => { (listeners[type] = listeners[type] || []).push(fn); },
    fetch: (url) => Promise.resolve({ status: 204, url }),
    XMLHttpRequest: FakeXhr,
    __SHELL__: {
      invoke: (command, args) => {
        calls.push({ command, args });
        return failCommands.has(command) ? Promise.reject(new Error("no such service")) : Promise.resolve(null);
      },
    },
  };
  page.window = page;
  const context = vm.createContext(Object.assign(page, {
    console: { error: (...a) => errors.push(a), debug: () => {}, log: () => {} },
    URL, TextEncoder, Promise, Uint8Array, Date, JSON, Error, Object, Number, String,
  }));
  vm.runInContext(source, context);
  return { page, calls, errors, fire: (type, event) => listeners[type].forEach((fn) => fn(event)) };
}

function parseEnvelope(text) {
  const lines = text.split("\n");
  const header = JSON.parse(lines[0]);
  const itemHeader = JSON.parse(lines[1]);
  const rest = text.slice(lines[0].length + lines[1].length + 2);
  const payload = Buffer.from(rest, "utf8").subarray(0, itemHeader.length).toString("utf8");
  return { header, itemHeader, event: JSON.parse(payload) };
}

const flush = () => new Promise((resolve) => setImmediate(resolve));

async function main() {
  {
    const { page, calls, fire } = makePage(new Set());
    fire("error", { error: new Error("bad thing é"), message: "bad thing é" });
    fire("unhandledrejection", { reason: "just text" });
    assert.equal(calls.length, 2);
    const first = parseEnvelope(calls[0].args.envelope);
    assert.equal(calls[0].command, "plugin:sentry|envelope");
    assert.equal(first.itemHeader.type, "event");
    assert.equal(first.event.exception.values[0].value, "bad thing é");
    assert.equal(first.event.exception.values[0].mechanism.type, "onerror");
    assert.equal(first.header.event_id, first.event.event_id);
    const second = parseEnvelope(calls[1].args.envelope);
    assert.equal(second.event.exception.values[0].mechanism.type, "onunhandledrejection");
    assert.match(second.event.exception.values[0].value, /just text/);
    assert.equal(page.__REPORTING__.autoSessionTracking, false);
  }
  {
    const { page, calls } = makePage(new Set());
    const r = page.__REPORTING__;
    r.addBreadcrumb({ category: "fetch", data: { url: "ipc://localhost/plugin%3Afs%7Cread" } });
    r.addBreadcrumb({ category: "fetch", data: { url: "http://ipc.localhost/get_session_uuid" } });
    r.addBreadcrumb({ category: "fetch", data: { url: "https://ipc.localhost/x" } });
    r.addBreadcrumb({ category: "fetch", data: { url: "https://example.org/versions.json" } });
    r.addBreadcrumb({ category: "ui.click", message: "button" });
    await page.fetch("ipc://localhost/cmd");
    await page.fetch("vellumark://localhost/__shell__/invoke/plugin%3Asentry%7Cbreadcrumb");
    await page.fetch("/__shell__/invoke/plugin%3Alog%7Clog");
    await page.fetch("https://example.org/changelog");
    for (const url of ["http://ipc.localhost/plugin%3Alog%7Clog", "https://example.org/api/version1/2"]) {
      const xhr = new page.XMLHttpRequest();
      xhr.open("get", url);
      xhr.send();
    }
    await flush();
    await flush();
    const urls = calls.map((c) => (c.args.breadcrumb.data ? c.args.breadcrumb.data.url : c.args.breadcrumb.message));
    assert.deepEqual(urls, ["https://example.org/versions.json", "button", "https://example.org/changelog",
      "https://example.org/api/version1/2"]);
    assert.equal(calls[3].args.breadcrumb.category, "xhr");
    assert.equal(calls[3].args.breadcrumb.data.method, "GET");
    assert.ok(calls.every((c) => c.command === "plugin:sentry|breadcrumb"));
  }
  {
    const { page, calls, errors } = makePage(new Set(["plugin:sentry|envelope"]));
    const r = page.__REPORTING__;
    assert.equal((await r.transport("first")).statusCode, 200);
    await flush();
    assert.equal(errors.length, 1, "a failed forward is written to the console");
    assert.equal(r.isForwarding(), false);
    assert.equal((await r.transport("second")).statusCode, 200, "dropped envelopes still report success");
    r.addBreadcrumb({ message: "after the failure" });
    assert.equal(calls.length, 1, "nothing is forwarded after the first failure");
  }
  {
    const { page, calls, errors } = makePage(new Set(["plugin:sentry|breadcrumb"]));
    page.__REPORTING__.addBreadcrumb({ message: "one" });
    await flush();
    page.__REPORTING__.captureMessage("later");
    assert.equal(errors.length, 1);
    assert.equal(calls.length, 1, "a failed breadcrumb stops the envelopes too");
  }
  console.log("bridge page script: all checks passed");
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
