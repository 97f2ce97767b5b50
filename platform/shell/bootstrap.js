// The page side of the command channel: defines `window.__SHELL__`, the one global through
// which our own pages reach the native side. Runs at document start in the top frame.
(() => {
  "use strict";
  if (window.__SHELL__ !== undefined || location.protocol !== "vellumark:" || location.host !== "localhost") {
    return;
  }
  const BASE = "vellumark://localhost/__shell__/";

  // Bytes go as the request body itself: a Blob body breaks the native handler, and a typed
  // array through a script message handler turns into an object of numbered keys.
  const asBody = (body) => {
    if (body instanceof ArrayBuffer) return body;
    if (ArrayBuffer.isView(body)) {
      return body.byteOffset === 0 && body.byteLength === body.buffer.byteLength
        ? body.buffer
        : body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength);
    }
    throw new TypeError("invoke: body must be an ArrayBuffer or a typed array");
  };

  async function invoke(name, args = {}, body) {
    const headers = {};
    let payload;
    if (body === undefined || body === null) {
      headers["Content-Type"] = "application/json";
      payload = JSON.stringify(args ?? {});
    } else {
      headers["Content-Type"] = "application/octet-stream";
      headers["Shell-Args"] = encodeURIComponent(JSON.stringify(args ?? {}));
      payload = asBody(body);
    }
    let response;
    try {
      response = await fetch(BASE + "invoke/" + encodeURIComponent(name), {
        method: "POST",
        headers,
        body: payload,
        cache: "no-store",
      });
    } catch (failure) {
      throw String(failure && failure.message ? failure.message : failure);
    }
    const kind = response.headers.get("Shell-Answer");
    if (kind === "bytes") return response.arrayBuffer();
    const text = await response.text();
    if (kind === "json") return JSON.parse(text);
    throw text;
  }

  const listeners = new Map();
  let nextListenerId = 1;

  function listen(event, handler) {
    if (typeof handler !== "function") {
      return Promise.reject("listen: the handler must be a function");
    }
    const id = nextListenerId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(id);
  }

  function unlisten(event, id) {
    const handlers = listeners.get(event);
    if (handlers) {
      handlers.delete(id);
      if (handlers.size === 0) listeners.delete(event);
    }
    return Promise.resolve();
  }

  // Called by the native side with an event's name and its JSON payload; answers how many
  // listeners took it, which tells the native side whether anyone in the page is there for it.
  function dispatch(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return 0;
    const taken = handlers.size;
    for (const [id, handler] of [...handlers]) {
      try {
        handler({ event, id, payload });
      } catch (failure) {
        console.error(`[shell] listener of ${event} failed:`, failure);
      }
    }
    return taken;
  }

  const convertFileSrc = (path) => BASE + "asset/" + encodeURIComponent(String(path));

  Object.defineProperty(window, "__SHELL__", {
    value: Object.freeze({ invoke, listen, unlisten, convertFileSrc, __dispatch: dispatch }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
