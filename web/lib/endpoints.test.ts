// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { fetchChangelog, updateHost, uuidServiceHost } from "./endpoints";

const ENTRY = { name: "1.0.8", tag_name: "v1.0.8", published_at: "2024-01-01T00:00:00Z", body: "notes" };

function answering(status: number, body: string) {
  const fetchMock = vi.fn(
    async (_url: string, _init?: RequestInit) => new Response(body === "" ? null : body, { status }),
  );
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

afterEach(() => {
  delete window.__SHELL_CONFIG__;
  vi.unstubAllGlobals();
});

describe("outside hosts from the native configuration", () => {
  it("reads the update host at each call, so a changed configuration needs no new export", async () => {
    const fetchMock = answering(200, JSON.stringify([ENTRY]));
    window.__SHELL_CONFIG__ = { updateHost: "http://127.0.0.1:4567/", uuidHost: "" };
    expect(await fetchChangelog()).toEqual([ENTRY]);
    window.__SHELL_CONFIG__ = { updateHost: "https://updates.example", uuidHost: "" };
    await fetchChangelog();
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual([
      "http://127.0.0.1:4567/update/changelog",
      "https://updates.example/update/changelog",
    ]);
    expect(fetchMock.mock.calls[0]?.[1]?.headers).toEqual({ "Content-Type": "application/json" });
  });

  it.each([
    ["no configuration on the page", undefined],
    ["an empty host", { updateHost: "" }],
    ["a host that is not text", { updateHost: 42 as unknown as string }],
  ])("sends nothing with %s", async (_case, config) => {
    const fetchMock = answering(200, "[]");
    if (config) window.__SHELL_CONFIG__ = config;
    expect(await fetchChangelog()).toBeUndefined();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("gives each host without trailing separators, and nothing for an unset one", () => {
    window.__SHELL_CONFIG__ = { updateHost: "https://updates.example//", uuidHost: "https://uuids.example/" };
    expect([updateHost(), uuidServiceHost()]).toEqual(["https://updates.example", "https://uuids.example"]);
    window.__SHELL_CONFIG__ = { updateHost: "https://updates.example" };
    expect(uuidServiceHost()).toBe("");
  });
});

describe("fetchChangelog answers", () => {
  it.each([
    [200, JSON.stringify([ENTRY]), { value: [ENTRY] }],
    [200, JSON.stringify({ not: "a list" }), { value: undefined }],
    [
      200,
      JSON.stringify([{ ...ENTRY, body: null, tag_name: null }]),
      { value: [{ ...ENTRY, body: "", tag_name: "" }] },
    ],
    [204, "", { value: undefined }],
    [500, "{}", { error: "Server Error" }],
    [404, "", { error: "Not Found" }],
    [403, "", { error: "Request failed with status code 403" }],
  ])("status %i with body %j", async (status, body, wanted) => {
    answering(status, body);
    window.__SHELL_CONFIG__ = { updateHost: "http://127.0.0.1:4567", uuidHost: "" };
    const got = await fetchChangelog().then(
      (value) => ({ value }),
      (failure: Error) => ({ error: failure.message }),
    );
    expect(got).toEqual(wanted);
  });
});
