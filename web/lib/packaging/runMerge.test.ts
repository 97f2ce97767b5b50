import { describe, expect, it } from "vitest";
import { copyProjectTree, mergeRunChanges } from "./runMerge";

type Doc = Record<string, unknown>;

describe("bringing a run's changes into the project edited meanwhile", () => {
  const file = new Blob(["icon"]);
  const base = (): Doc => ({
    name: "Tools",
    pack: { uuid: "", texts: [{ packName: "A" }, { packName: "B" }] },
    icon: { file, path: "" },
    list: [1, 2],
    flag: true,
  });
  type Case = [string, (ran: Doc) => void, (live: Doc) => Doc, (merged: Doc) => void];
  it.each<Case>([
    [
      "a field only the run changed takes the run's value",
      (ran) => ((ran.pack as Doc).uuid = "u-1"),
      (live) => live,
      (merged) => expect((merged.pack as Doc).uuid).toBe("u-1"),
    ],
    [
      "a field the creator changed keeps the creator's, next to the run's other changes",
      (ran) => {
        ((ran.pack as Doc).texts as Doc[])[0]!.packName = "filled";
        (ran.pack as Doc).uuid = "u-1";
      },
      (live) => ({ ...live, pack: { ...(live.pack as Doc), texts: [{ packName: "typed" }, { packName: "B" }] } }),
      (merged) => {
        expect(((merged.pack as Doc).texts as Doc[]).map((text) => text.packName)).toEqual(["typed", "B"]);
        expect((merged.pack as Doc).uuid).toBe("u-1");
      },
    ],
    [
      "a record the creator removed stays removed",
      (ran) => ((ran.pack as Doc).uuid = "u-1"),
      (live) => ({ ...live, pack: null }),
      (merged) => expect(merged.pack).toBeNull(),
    ],
    [
      "a field the run added arrives, one it dropped goes",
      (ran) => {
        ran.thumbnail = { path: "Store Art/x.jpg" };
        delete ran.flag;
      },
      (live) => live,
      (merged) => {
        expect(merged.thumbnail).toEqual({ path: "Store Art/x.jpg" });
        expect("flag" in merged).toBe(false);
      },
    ],
    [
      "a list the creator grew is the creator's",
      (ran) => ((ran.list as number[])[0] = 9),
      (live) => ({ ...live, list: [1, 2, 3] }),
      (merged) => expect(merged.list).toEqual([1, 2, 3]),
    ],
    [
      "a file shared by both copies is no change",
      (ran) => (ran.name = "Run"),
      (live) => live,
      (merged) => expect((merged.icon as Doc).file).toBe(file),
    ],
  ])("%s", (_name, runChanges, creatorChanges, check) => {
    const start = base();
    const ran = copyProjectTree(start);
    runChanges(ran);
    check(mergeRunChanges(copyProjectTree(start), ran, creatorChanges(start)));
  });

  it("a run that changed nothing leaves the live record itself", () => {
    const live = base();
    expect(mergeRunChanges(copyProjectTree(live), copyProjectTree(live), live)).toBe(live);
  });
});
