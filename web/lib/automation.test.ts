import { describe, expect, it } from "vitest";
import { AUTOMATION_STORE_KEY, exposeStoreToAutomation } from "./automation";

describe("store handed to automation", () => {
  it.each([
    [{ webdriver: true }, true],
    [{ webdriver: false }, false],
    [{}, false],
    [undefined, false],
  ])("navigator %j exposes it: %s", (navigator, exposed) => {
    const scope: Record<string, unknown> & { navigator?: { webdriver?: boolean } } = { navigator };
    const store = { getState: () => ({}) };
    exposeStoreToAutomation(store, scope);
    expect(scope[AUTOMATION_STORE_KEY] === store).toBe(exposed);
  });
});
