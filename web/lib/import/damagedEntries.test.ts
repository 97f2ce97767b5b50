// @vitest-environment jsdom
// A manifest the native reader decodes but finds damaged is shown for what is wrong with it, not
// as compressed in a way that cannot be read here: that text is for a method no reader knows.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import en from "@/dictionaries/en.json";
import { translate, type Dictionary } from "@/lib/i18n/translate";
import { FakeShell } from "../shell/fake";
import { fileSource } from "./fileSource";
import { analyzePick, failureMessage } from "./importAnalysis";
import { archiveSource } from "./packSource";
import { manifests } from "./testing/packFixtures";
import { handZip, type HandEntry } from "./testing/toolArchives";
import { crc32, openZip } from "./zipReader";

const PATH = "/home/user/Downloads/Pack.mcpack";
// A method the page does not inflate; the fake's native reader takes its data as it is stored.
const NATIVE_ONLY = 93;
const UNKNOWN = 94;

let shell: FakeShell;
let uninstall: () => void;

beforeEach(() => {
  shell = new FakeShell();
  shell.archiveCodecs.set(NATIVE_ONLY, (stored) => stored);
  uninstall = shell.install();
});
afterEach(() => uninstall());

const plain = new TextEncoder().encode(manifests.resource);
const manifest = (change: Partial<HandEntry>): HandEntry => ({
  name: "manifest.json",
  plain,
  method: NATIVE_ONLY,
  stored: plain,
  crc32: crc32(plain),
  ...change,
});

async function shownFailure(entry: HandEntry): Promise<string> {
  shell.files.set(PATH, handZip([entry]));
  const source = await fileSource(PATH);
  if (!source.ok) throw new Error(source.error);
  const opened = await openZip(source.value);
  if (!opened.ok) throw new Error(opened.error);
  const outcome = await analyzePick(archiveSource(opened.value, PATH), opened.value.paths);
  if (outcome.ok) throw new Error("a damaged manifest was taken for a pack");
  const { key, values } = failureMessage(outcome.failure);
  return translate(en as Dictionary, key, values);
}

describe("a damaged manifest decoded natively", () => {
  it.each<[string, Partial<HandEntry>, string]>([
    ["a CRC-32 that does not match", { crc32: 0x1234 }, "the CRC-32 check failed"],
    ["data shorter than its declared size", { stored: plain.subarray(1) }, "does not match its declared size"],
  ])("%s says what is wrong with which file", async (_, change, detail) => {
    const text = await shownFailure(manifest(change));
    expect(text).toMatch(/^The manifest manifest\.json cannot be read: /);
    expect(text).toContain(detail);
  });

  it("keeps the compression text for a method no reader here knows", async () => {
    expect(await shownFailure(manifest({ method: UNKNOWN }))).toBe(
      "The manifest manifest.json is compressed in a way that cannot be read here",
    );
  });
});
