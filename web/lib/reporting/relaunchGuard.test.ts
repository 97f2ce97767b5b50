import { describe, expect, it } from "vitest";
import { claimRelaunch, forgetOldRelaunches, RELAUNCHES_KEY } from "./relaunchGuard";

function memoryStorage(initial?: string) {
  const items = new Map<string, string>(initial === undefined ? [] : [[RELAUNCHES_KEY, initial]]);
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
}

const S = 1000;

describe("relaunches after a render failure", () => {
  it.each<[string, number[], boolean[]]>([
    ["two within a minute relaunch, the third stays", [0, 10 * S, 20 * S], [true, true, false]],
    ["failures a minute apart always relaunch", [0, 61 * S, 122 * S, 183 * S], [true, true, true, true]],
    ["the minute slides: the oldest drops out of it", [0, 30 * S, 59 * S, 61 * S], [true, true, false, true]],
    ["a refused one is not counted", [0, 1 * S, 2 * S, 3 * S, 60.5 * S], [true, true, false, false, true]],
  ])("%s", (_name, times, expected) => {
    const storage = memoryStorage();
    expect(times.map((time) => claimRelaunch(time, storage))).toEqual(expected);
  });

  it("keeps the relaunch times in local storage under its key", () => {
    const storage = memoryStorage();
    claimRelaunch(5 * S, storage);
    claimRelaunch(7 * S, storage);
    expect(JSON.parse(storage.items.get(RELAUNCHES_KEY)!)).toEqual([5 * S, 7 * S]);
  });

  it.each([
    ["not JSON", "{oops"],
    ["not a list", '{"a":1}'],
    ["not numbers", '["x", null]'],
    ["times from the future", "[999999999]"],
  ])("a stored value that is %s counts as no relaunches", (_name, stored) => {
    const storage = memoryStorage(stored);
    expect(claimRelaunch(10 * S, storage)).toBe(true);
    expect(claimRelaunch(11 * S, storage)).toBe(true);
    expect(claimRelaunch(12 * S, storage)).toBe(false);
  });

  it("refuses when local storage cannot be used, as nothing could stop a loop", () => {
    const broken = {
      getItem: () => null,
      setItem: () => {
        throw new Error("quota");
      },
      removeItem: () => undefined,
    };
    expect(claimRelaunch(0, broken)).toBe(false);
    expect(claimRelaunch(0, undefined)).toBe(false);
  });

  it("a quiet minute clears the count; a recent relaunch keeps it", () => {
    const storage = memoryStorage();
    claimRelaunch(0, storage);
    claimRelaunch(10 * S, storage);
    forgetOldRelaunches(65 * S, storage);
    expect(storage.items.has(RELAUNCHES_KEY)).toBe(true);
    forgetOldRelaunches(71 * S, storage);
    expect(storage.items.has(RELAUNCHES_KEY)).toBe(false);
    expect(claimRelaunch(72 * S, storage)).toBe(true);
  });
});
