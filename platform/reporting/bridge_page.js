// Page side of the error-report bridge: a small reporting client in every page whose envelopes
// and breadcrumbs travel to the native client over the command channel. Runs before the page's
// own scripts; the registrar writes the debug flag in place of __REPORTING_DEBUG__.
(function () {
  "use strict";
  if (window.__REPORTING__) return;

  var DEBUG = __REPORTING_DEBUG__;
  // Nothing is ever sent to this address: the transport below replaces the network.
  var PLACEHOLDER_DSN = "https://00000000000000000000000000000000@localhost/1";
  var forwarding = true;

  function invoke(command, args) {
    var shell = window.__SHELL__;
    if (!shell || typeof shell.invoke !== "function") {
      return Promise.reject(new Error("the command channel is not available"));
    }
    return Promise.resolve(shell.invoke(command, args));
  }

  function stopForwarding(what, error) {
    forwarding = false;
    console.error("[reporting] forwarding " + what + " to the native side failed; forwarding stops", error);
  }

  // The page's own calls to the native side would otherwise come back as breadcrumbs of every report.
  function isCommandChannelAddress(url) {
    if (typeof url !== "string" || url === "") return false;
    if (url.indexOf("ipc://") === 0) return true;
    var channel = window.__SHELL__ && window.__SHELL__.channelOrigin;
    var parsed;
    try {
      parsed = new URL(url, window.location.href);
    } catch (e) {
      return false;
    }
    // The shell's own scheme carries the commands (and every breadcrumb sent to it): a breadcrumb of
    // that request would be sent as a request of its own, without end.
    if (parsed.protocol === "vellumark:" && parsed.pathname.indexOf("/__shell__/") === 0) return true;
    if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return false;
    if (parsed.hostname === "ipc.localhost") return true;
    return typeof channel === "string" && channel !== "" && url.indexOf(channel) === 0;
  }

  function breadcrumbAddress(breadcrumb) {
    var data = breadcrumb && breadcrumb.data;
    if (!data || typeof data !== "object") return "";
    return typeof data.url === "string" ? data.url : typeof data.to === "string" ? data.to : "";
  }

  function sendBreadcrumb(breadcrumb) {
    if (!forwarding || !breadcrumb || typeof breadcrumb !== "object") return;
    if (isCommandChannelAddress(breadcrumbAddress(breadcrumb))) return;
    var record = {
      timestamp: typeof breadcrumb.timestamp === "number" ? breadcrumb.timestamp : Date.now() / 1000,
      type: breadcrumb.type,
      category: breadcrumb.category,
      level: breadcrumb.level,
      message: breadcrumb.message,
      data: breadcrumb.data,
    };
    invoke("plugin:sentry|breadcrumb", { breadcrumb: record }).catch(function (error) {
      stopForwarding("a breadcrumb", error);
    });
  }

  // Answers like a network transport that succeeded, also when forwarding has stopped, so the
  // page's client neither retries nor reports its own failure.
  function transport(body) {
    if (forwarding) {
      invoke("plugin:sentry|envelope", { envelope: body }).catch(function (error) {
        stopForwarding("a report", error);
      });
    }
    return Promise.resolve({ statusCode: 200 });
  }

  function hex32() {
    var bytes = new Uint8Array(16);
    window.crypto.getRandomValues(bytes);
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    var out = "";
    for (var i = 0; i < bytes.length; i++) out += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
    return out;
  }

  function stackFrames(stack) {
    if (typeof stack !== "string") return undefined;
    var frames = [];
    stack.split("\n").forEach(function (line) {
      var m = /^\s*(?:at\s+)?(?:(.*?)\s*\(|(.*?)@)?(\S+?):(\d+):(\d+)\)?\s*$/.exec(line);
      if (m) {
        frames.push({
          function: m[1] || m[2] || "?",
          filename: m[3],
          lineno: Number(m[4]),
          colno: Number(m[5]),
          in_app: true,
        });
      }
    });
    // The protocol lists the outermost frame first.
    return frames.length ? { frames: frames.reverse() } : undefined;
  }

  function exceptionOf(error, mechanism) {
    var isError = error instanceof Error;
    var value = {
      type: isError ? error.name || "Error" : "Error",
      value: isError ? String(error.message) : safeText(error),
      mechanism: { type: mechanism, handled: false },
    };
    var stacktrace = isError ? stackFrames(error.stack) : undefined;
    if (stacktrace) value.stacktrace = stacktrace;
    return value;
  }

  function safeText(value) {
    try {
      return typeof value === "string" ? value : JSON.stringify(value);
    } catch (e) {
      return String(value);
    }
  }

  function captureEvent(event) {
    var id = event.event_id || hex32();
    event.event_id = id;
    event.timestamp = event.timestamp || Date.now() / 1000;
    event.platform = event.platform || "javascript";
    event.level = event.level || "error";
    event.request = event.request || { url: window.location.href };
    var header = { event_id: id, sent_at: new Date().toISOString(), dsn: PLACEHOLDER_DSN };
    var payload = JSON.stringify(event);
    // The length is in bytes, as the envelope format counts them.
    var length = new TextEncoder().encode(payload).length;
    var body = JSON.stringify(header) + "\n" + JSON.stringify({ type: "event", length: length }) + "\n" + payload + "\n";
    if (DEBUG) console.debug("[reporting] sending event", id);
    transport(body);
    return id;
  }

  function captureException(error, mechanism) {
    return captureEvent({ exception: { values: [exceptionOf(error, mechanism || "generic")] } });
  }

  function captureMessage(message, level) {
    return captureEvent({ level: level || "info", message: { formatted: String(message) } });
  }

  window.addEventListener("error", function (event) {
    var error = event.error !== undefined && event.error !== null ? event.error : new Error(String(event.message));
    captureException(error, "onerror");
  });
  window.addEventListener("unhandledrejection", function (event) {
    var reason = event.reason;
    captureException(reason instanceof Error ? reason : new Error("Non-Error promise rejection: " + safeText(reason)),
      "onunhandledrejection");
  });

  // Fetch breadcrumbs, as any page-side reporting client records them.
  if (typeof window.fetch === "function") {
    var originalFetch = window.fetch;
    window.fetch = function (input, init) {
      var url = typeof input === "string" ? input : input && input.url;
      var method = (init && init.method) || (input && input.method) || "GET";
      return originalFetch.apply(this, arguments).then(
        function (response) {
          sendBreadcrumb({ type: "http", category: "fetch", data: { method: method, url: url, status_code: response.status } });
          return response;
        },
        function (error) {
          sendBreadcrumb({ type: "http", category: "fetch", level: "error", data: { method: method, url: url } });
          throw error;
        });
    };
  }

  // The same for XMLHttpRequest, which some page libraries still use.
  if (typeof window.XMLHttpRequest === "function") {
    var proto = window.XMLHttpRequest.prototype;
    var originalOpen = proto.open;
    var originalSend = proto.send;
    proto.open = function (method, url) {
      this.__reportingRequest = { method: String(method).toUpperCase(), url: String(url) };
      return originalOpen.apply(this, arguments);
    };
    proto.send = function () {
      var xhr = this;
      var request = xhr.__reportingRequest;
      if (request && typeof xhr.addEventListener === "function") {
        xhr.addEventListener("loadend", function () {
          sendBreadcrumb({ type: "http", category: "xhr", data: { method: request.method, url: request.url, status_code: xhr.status } });
        });
      }
      return originalSend.apply(this, arguments);
    };
  }

  window.__REPORTING__ = Object.freeze({
    dsn: PLACEHOLDER_DSN,
    autoSessionTracking: false,
    debug: DEBUG,
    transport: transport,
    addBreadcrumb: sendBreadcrumb,
    captureEvent: captureEvent,
    captureException: captureException,
    captureMessage: captureMessage,
    isForwarding: function () {
      return forwarding;
    },
  });
})();
