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

describe("pairing the entries of the run and of the creator by what they are, not where they stand", () => {
  type Art = { url_blob_path: string; path: string; favorite?: boolean; file?: Blob };
  const shot = (name: string, favorite = false): Art => ({ url_blob_path: `blob:${name}`, path: "", favorite });
  const skin = (name: string, file_path = "") => ({
    name,
    file_name: `${name}.png`,
    url_blob_path: `blob:${name}`,
    file_path,
  });
  const names = (list: { url_blob_path: string }[]) => list.map((entry) => entry.url_blob_path.slice(5));

  type Case = [string, Doc, (ran: Doc) => void, (live: Doc) => Doc, (merged: Doc) => void];
  it.each<Case>([
    [
      "a screenshot marked favourite while the run put the favourites first keeps its mark and its own file",
      { marketingArts: [shot("a", true), shot("b"), shot("c", true)] },
      (ran) => {
        const [a, b, c] = ran.marketingArts as Art[];
        ran.marketingArts = [a, c, b];
        (ran.marketingArts as Art[]).forEach((art, index) => (art.path = `Marketing Art/X_${index}.jpg`));
      },
      (live) => ({
        marketingArts: (live.marketingArts as Art[]).map((art) =>
          art.url_blob_path === "blob:b" ? { ...art, favorite: true } : art,
        ),
      }),
      (merged) => {
        const arts = merged.marketingArts as Art[];
        expect(names(arts)).toEqual(["a", "c", "b"]);
        expect(arts[2]).toMatchObject({ favorite: true, path: "Marketing Art/X_2.jpg" });
      },
    ],
    [
      "a skin deleted and one added while the run wrote them leave each file on its own skin",
      { skinList: [skin("Red"), skin("Blue")] },
      (ran) =>
        (ran.skinList as ReturnType<typeof skin>[]).forEach((entry) => (entry.file_path = `custom_${entry.name}.png`)),
      (live) => ({ skinList: [(live.skinList as unknown[])[1], skin("Green")] }),
      (merged) =>
        expect((merged.skinList as ReturnType<typeof skin>[]).map((entry) => [entry.name, entry.file_path])).toEqual([
          ["Blue", "custom_Blue.png"],
          ["Green", ""],
        ]),
    ],
    [
      "a screenshot moved by the creator keeps the creator's order and every run's path on its image",
      { storeArts: [shot("a"), shot("b"), shot("c")] },
      (ran) => (ran.storeArts as Art[]).forEach((art) => (art.path = `Store Art/${art.url_blob_path.slice(5)}.jpg`)),
      (live) => {
        const [a, b, c] = live.storeArts as Art[];
        return { storeArts: [c, a, b] };
      },
      (merged) => {
        expect(names(merged.storeArts as Art[])).toEqual(["c", "a", "b"]);
        expect((merged.storeArts as Art[]).map((art) => art.path)).toEqual([
          "Store Art/c.jpg",
          "Store Art/a.jpg",
          "Store Art/b.jpg",
        ]);
      },
    ],
    [
      "a list the creator grew keeps the run's changes on the entries it had",
      { storeArts: [shot("a"), shot("b")] },
      (ran) => (ran.storeArts as Art[]).forEach((art) => (art.path = "written")),
      (live) => ({ storeArts: [...(live.storeArts as Art[]), shot("new")] }),
      (merged) => expect((merged.storeArts as Art[]).map((art) => art.path)).toEqual(["written", "written", ""]),
    ],
    [
      "a key art uploaded during the run is the creator's whole, and the run's thumbnail of the old one goes",
      { arts: { keyArt: shot("old"), thumbnail: null } },
      (ran) => {
        const arts = ran.arts as Doc;
        (arts.keyArt as Art).path = "Marketing Art/X_MarketingKeyArt.jpg";
        arts.thumbnail = { url_blob_path: "data:thumb", path: "Store Art/X_Thumbnail_0.jpg" };
      },
      (live) => ({ arts: { ...(live.arts as Doc), keyArt: shot("new") } }),
      (merged) => expect(merged.arts).toEqual({ keyArt: shot("new"), thumbnail: null }),
    ],
    [
      "a key art deleted during a first run does not bring its thumbnail back",
      { arts: { keyArt: shot("old"), thumbnail: null } },
      (ran) => ((ran.arts as Doc).thumbnail = { url_blob_path: "data:thumb", path: "Store Art/X_Thumbnail_0.jpg" }),
      () => ({ arts: { keyArt: null, thumbnail: null } }),
      (merged) => expect(merged.arts).toEqual({ keyArt: null, thumbnail: null }),
    ],
    [
      "a new thumbnail of the same key art replaces the old one",
      { arts: { keyArt: shot("key"), thumbnail: { url_blob_path: "data:old", path: "Store Art/old.jpg" } } },
      (ran) => ((ran.arts as Doc).thumbnail = { url_blob_path: "data:new", path: "Store Art/new.jpg" }),
      (live) => live,
      (merged) => expect(((merged.arts as Doc).thumbnail as Art).path).toBe("Store Art/new.jpg"),
    ],
    [
      "a text typed in another language while the creator swapped the first for a third keeps each language's own",
      {
        texts: [
          { packTextLanguage: "en_US.lang", packName: "" },
          { packTextLanguage: "fr_FR.lang", packName: "" },
        ],
      },
      (ran) => (ran.texts as Doc[]).forEach((text) => (text.packName = `default ${String(text.packTextLanguage)}`)),
      () => ({
        texts: [
          { packTextLanguage: "fr_FR.lang", packName: "tapé" },
          { packTextLanguage: "de_DE.lang", packName: "" },
        ],
      }),
      (merged) =>
        expect(merged.texts).toEqual([
          { packTextLanguage: "fr_FR.lang", packName: "tapé" },
          { packTextLanguage: "de_DE.lang", packName: "" },
        ]),
    ],
    [
      "a pack reset and uploaded again during the run gets nothing of the run's old pack",
      { world: { behaviorPack: { folderName: "bp", file: new Blob(["pack"]), manifest: { uuid: "" } } } },
      (ran) => (((ran.world as Doc).behaviorPack as Doc).manifest = { uuid: "run-uuid" }),
      () => ({ world: { behaviorPack: { folderName: "bp", file: new Blob(["other"]), manifest: { uuid: "" } } } }),
      (merged) => expect(((merged.world as Doc).behaviorPack as Doc).manifest).toEqual({ uuid: "" }),
    ],
  ])("%s", (_name, start, runChanges, creatorChanges, check) => {
    const ran = copyProjectTree(start);
    runChanges(ran);
    check(mergeRunChanges(copyProjectTree(start), ran, creatorChanges(start)));
  });
});
