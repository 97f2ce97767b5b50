// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useTipsStore } from "./tipsStore";

describe("tips store", () => {
  beforeEach(() => {
    localStorage.clear();
    useTipsStore.setState({ tips: {} });
  });

  it("stores a closed tip at once in the version-0 form", () => {
    useTipsStore.getState().markTipAsSeen("art.keyart");
    expect(JSON.parse(localStorage.getItem("tips-storage")!)).toEqual({
      state: { tips: { "art.keyart": true } },
      version: 0,
    });
  });

  it.each([
    [0, { "art.packIcon": true }],
    [1, {}],
  ])("a stored value of version %i gives %j", async (version, tips) => {
    localStorage.setItem("tips-storage", JSON.stringify({ state: { tips: { "art.packIcon": true } }, version }));
    const warn = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await useTipsStore.persist.rehydrate();
    expect(useTipsStore.getState().tips).toEqual(tips);
    warn.mockRestore();
  });
});
