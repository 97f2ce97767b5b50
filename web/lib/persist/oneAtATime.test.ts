import { describe, expect, it } from "vitest";
import { oneAtATime } from "./oneAtATime";

/** A writer whose runs wait until the test ends them; each run records the value it read at its start. */
function heldWriter() {
  let value = 0;
  const written: number[] = [];
  const ends: ((failure?: Error) => void)[] = [];
  let running = 0;
  let overlapped = false;
  const write = oneAtATime(async () => {
    const read = value;
    running += 1;
    overlapped ||= running > 1;
    try {
      await new Promise<void>((resolve, reject) => ends.push((failure) => (failure ? reject(failure) : resolve())));
      written.push(read);
    } finally {
      running -= 1;
    }
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    write,
    written,
    set: (next: number) => (value = next),
    end: async (failure?: Error) => {
      ends.shift()!(failure);
      await settle();
    },
    pending: () => ends.length,
    overlapped: () => overlapped,
  };
}

describe("one writer at a time", () => {
  it("runs once more after the running write, with the newest state, for every call made meanwhile", async () => {
    const writer = heldWriter();
    writer.set(1);
    const first = writer.write();
    writer.set(2);
    const second = writer.write();
    writer.set(3);
    const third = writer.write();
    expect(second).toBe(third);
    expect(writer.pending()).toBe(1);
    await writer.end();
    expect(writer.pending()).toBe(1);
    await writer.end();
    await Promise.all([first, second, third]);
    expect(writer.written).toEqual([1, 3]);
    expect(writer.overlapped()).toBe(false);
  });

  it("gives a failure to the callers of that run only, and still runs the queued write", async () => {
    const writer = heldWriter();
    const first = writer.write();
    const second = writer.write();
    const firstOutcome = first.then(
      () => "written",
      (failure: Error) => failure.message,
    );
    await writer.end(new Error("disk full"));
    await writer.end();
    expect(await firstOutcome).toBe("disk full");
    await expect(second).resolves.toBeUndefined();
    expect(writer.written).toEqual([0]);
  });

  it("starts at once when nothing runs", async () => {
    const writer = heldWriter();
    const first = writer.write();
    await writer.end();
    await first;
    const again = writer.write();
    expect(writer.pending()).toBe(1);
    await writer.end();
    await again;
    expect(writer.written).toEqual([0, 0]);
  });
});
