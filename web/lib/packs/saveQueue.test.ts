import { describe, expect, it } from "vitest";
import { createSaveQueue } from "./saveQueue";

function controlledSave(read: () => string) {
  const saved: string[] = [];
  const releases: (() => void)[] = [];
  const save = () =>
    new Promise<void>((resolve) => {
      const snapshot = read();
      releases.push(() => {
        saved.push(snapshot);
        resolve();
      });
    });
  return { saved, save, release: () => releases.shift()?.() };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("save queue", () => {
  it("saves an edit made while a save runs once that save has finished", async () => {
    let value = "a";
    const { saved, save, release } = controlledSave(() => value);
    const queue = createSaveQueue(save);
    const first = queue.request();
    value = "ab";
    const second = queue.request();
    value = "abc";
    const third = queue.request();
    expect(second).toBe(third);
    release();
    await first;
    await tick();
    release();
    await third;
    expect(saved).toEqual(["a", "abc"]);
    expect(queue.isSaving()).toBe(false);
  });

  it("goes on after a failed save and reports the failure", async () => {
    const failures: unknown[] = [];
    let calls = 0;
    const queue = createSaveQueue(
      async () => {
        calls += 1;
        if (calls === 1) throw new Error("disk full");
      },
      (failure) => failures.push(failure),
    );
    await queue.request();
    await queue.request();
    expect(calls).toBe(2);
    expect(failures).toHaveLength(1);
  });
});

describe("save queue with spacing", () => {
  it("saves the first key at once and the keys typed within the spacing once, with the latest state", async () => {
    let clock = 0;
    let value = "";
    const saved: [number, string][] = [];
    const waits: number[] = [];
    const queue = createSaveQueue(
      async () => {
        saved.push([clock, value]);
      },
      undefined,
      {
        spacingMs: 100,
        now: () => clock,
        wait: async (ms) => {
          waits.push(ms);
          clock += ms;
        },
      },
    );
    value = "K";
    const first = queue.request();
    expect(saved).toEqual([[0, "K"]]);
    await first;
    clock = 30;
    value = "Kn";
    const second = queue.request();
    clock = 60;
    value = "Kni";
    expect(queue.request()).toBe(second);
    await second;
    expect(saved).toEqual([
      [0, "K"],
      [100, "Kni"],
    ]);
    expect(waits).toEqual([40]);
    clock = 400;
    value = "Knig";
    await queue.request();
    expect(saved.at(-1)).toEqual([400, "Knig"]);
    expect(waits).toEqual([40]);
  });
});
