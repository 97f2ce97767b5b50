import { describe, expect, it } from "vitest";
import { failureCause, failureToastText } from "./failureCause";

describe("failureCause", () => {
  it.each([
    ["a full disk while packing", "cannot write the archive: No space left on device (cause: disk-full)", "disk-full"],
    [
      "a full disk before unpacking",
      "Error unpacking a.zip: its files need 9 bytes but /t has only 2 bytes free (cause: disk-full)",
      "disk-full",
    ],
    [
      "a read-only output",
      "cannot write the archive in /media/usb: Read-only file system (cause: read-only)",
      "read-only",
    ],
    ["a file too large", "huge.bin holds 4294967296 bytes, more than ... (cause: too-large)", "too-large"],
    ["a link cycle", "/t/a leads back to a folder that holds it (a symbolic-link cycle) (cause: too-deep)", "too-deep"],
    ["an overlong name", "Error creating file /t/aaa: File name too long (cause: name-too-long)", "name-too-long"],
    [
      "an output inside the tree",
      "the archive /o/x.zip would lie inside the folder it packs, /o (cause: inside-tree)",
      "inside-tree",
    ],
    [
      "a pipe chosen as the output",
      "cannot write the archive /d/p.zip: it is a named pipe, not a regular file (cause: not-a-file)",
      "not-a-file",
    ],
    ["the file service on a full disk", "failed to write_file /p/a.png: No space left on device", "disk-full"],
    ["the file service refused", "failed to mkdir /p: Permission denied", "permission-denied"],
    ["an error object", new Error("cannot write the archive: Disk quota exceeded (cause: disk-full)"), "disk-full"],
  ])("%s", (_name, failure, cause) => {
    expect(failureCause(failure)?.cause).toBe(cause);
  });

  it.each([
    ["a failure that names nothing", "cannot read /t/x: Input/output error"],
    ["a cause we do not know", "something (cause: solar-flare)"],
    ["a plain false answer", false],
  ])("names nothing for %s", (_name, failure) => {
    expect(failureCause(failure)).toBeUndefined();
  });

  it.each([
    ["one missing entry", "the archive lacks Content/world template/level.dat", "Content/world template/level.dat"],
    ["several missing", "the archive lacks Content/a.json and 4 more of the tree's entries", "Content/a.json"],
    [
      "a size that differs",
      "the archive holds Store Art/x.jpg with 2 bytes, but the file has 3 bytes",
      "Store Art/x.jpg",
    ],
  ])("names the first entry an incomplete archive lacks: %s", (_name, failure, name) => {
    expect(failureCause(failure)).toEqual({ cause: "incomplete", key: "failureCauses.incomplete", values: { name } });
  });
  it.each([
    [
      "an inner archive beside its folder",
      'Error unpacking /d/a.mcaddon: the entries "Mobs.mcpack" and "Mobs.mcpack/pack_icon.png" would be written to one place (/p/out/Content/behavior_packs/Mobs) (cause: same-target)',
      { first: "Mobs.mcpack", second: "Mobs.mcpack/pack_icon.png" },
    ],
    [
      "two files of a folder copy",
      'cannot copy folder /d/Pick: the entries "xa.txt" and "a.txt" would be written to one place (/p/out/a.txt) (cause: same-target)',
      { first: "xa.txt", second: "a.txt" },
    ],
  ])("names both entries that would land on one place: %s", (_name, failure, values) => {
    expect(failureCause(failure)).toEqual({ cause: "same-target", key: "failureCauses.sameTarget", values });
  });

  it("names a name that two entries share once", () => {
    const refused =
      'Error unpacking /d/a.mcaddon: the entries "Pack/manifest.json" (entry 1) and "Pack/manifest.json" (entry 4) would be written to one place (/p/out/Content/behavior_packs/Pack/manifest.json) (cause: same-target)';
    expect(failureCause(refused)).toEqual({
      cause: "same-target",
      key: "failureCauses.sameName",
      values: { name: "Pack/manifest.json" },
    });
  });

  it("names both packs routed into one folder, the pick's top as /", () => {
    const refused =
      'invalid args `packFolders` for command `decompress_addon_zip_file`: the routes from "" to "Content/skin_pack" and from "More Skins" to "Content/skin_pack" would put two packs into one folder';
    expect(failureCause(refused)).toEqual({
      cause: "same-pack-folder",
      key: "failureCauses.samePackFolder",
      values: { first: "/", second: "More Skins", folder: "Content/skin_pack" },
    });
  });
});

describe("failureToastText", () => {
  const t = (key: string, values?: Record<string, string>) => (values ? `${key} ${JSON.stringify(values)}` : key);
  it("says the cause when there is one and the fallback otherwise", () => {
    expect(failureToastText("x: No space left on device", t, "bw.unknownError")).toBe("failureCauses.diskFull");
    expect(failureToastText("the archive lacks a.json", t, "bw.unknownError")).toBe(
      'failureCauses.incomplete {"name":"a.json"}',
    );
    expect(failureToastText(false, t, "bw.unknownError")).toBe("bw.unknownError");
  });
});
