// Writes a pack's "texts" folder: one language file per text record and the language list. The
// language files of a world, a behavior, resource or texture pack are written over the files the
// pack brought into the package tree, so its translations stay; a skin pack's file is built
// from the project alone, as its skins' names are all it holds.
import { joinedBytes } from "@/lib/bytes";
import { mergeLangFile, type LangFileForm, type NamedLines } from "@/lib/manifests/langMerge";
import { langFileName, languagesJson, skinPackLangFile } from "@/lib/manifests/texts";
import type { SkinRecord, TextRecord } from "@/lib/project/model";
import { fs } from "@/lib/shell";
import type { Tree } from "./tree";

/** `named`: which of the name and description the files give; both where it is left out. */
export type LangFilesOf =
  | { form: LangFileForm; named?: NamedLines }
  | { form: "skin"; packageName: string; skins: readonly Pick<SkinRecord, "name" | "model" | "skins_json_entry">[] };

const NEWLINE = 0x0a;
const UTF8_BOM = "\uFEFF";

/** A line's text for the merge: UTF-8 when it is, else one character per byte (Latin-1). */
function lineText(bytes: Uint8Array): string {
  try {
    return new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    let text = "";
    for (const byte of bytes) text += String.fromCharCode(byte);
    return text;
  }
}

function splitLines(bytes: Uint8Array): Uint8Array[] {
  const lines: Uint8Array[] = [];
  let start = 0;
  for (let at = 0; at <= bytes.length; at++) {
    if (at === bytes.length || bytes[at] === NEWLINE) {
      lines.push(bytes.subarray(start, at));
      start = at + 1;
    }
  }
  return lines;
}

/**
 * The pack's own file merged with the record, as bytes: every line the merge keeps is the file's
 * own bytes, whatever its encoding; only the lines it sets or adds are the project's text in
 * UTF-8. Reading the file as text would turn bytes that are not UTF-8 into replacement characters.
 */
function mergedBytes(held: Uint8Array, text: TextRecord, form: LangFileForm, named?: NamedLines): Uint8Array {
  const lines = splitLines(held);
  const texts = lines.map(lineText);
  const merged = mergeLangFile(texts.join("\n"), text, form, named);
  const hasBom = merged.startsWith(UTF8_BOM);
  if (texts[0]?.startsWith(UTF8_BOM)) {
    texts[0] = texts[0].slice(UTF8_BOM.length);
    lines[0] = lines[0]!.subarray(3);
  }
  const encoder = new TextEncoder();
  const out: Uint8Array[] = hasBom ? [encoder.encode(UTF8_BOM)] : [];
  let next = 0;
  for (const [index, line] of (hasBom ? merged.slice(UTF8_BOM.length) : merged).split("\n").entries()) {
    if (index > 0) out.push(Uint8Array.of(NEWLINE));
    const kept = texts.indexOf(line, next);
    if (kept === -1) {
      out.push(encoder.encode(line));
    } else {
      out.push(lines[kept]!);
      next = kept + 1;
    }
  }
  return joinedBytes(out);
}

/** The file to write, or undefined where the pack brought none and the project has nothing to say in one. */
async function mergedFile(tree: Tree, path: string, text: TextRecord, form: LangFileForm, named?: NamedLines) {
  if (await tree.exists(path)) return mergedBytes(await fs.readFile(path), text, form, named);
  const made = mergeLangFile(undefined, text, form, named);
  return made === "" ? undefined : made;
}

export async function writeLangFiles(
  tree: Tree,
  folder: string,
  texts: readonly TextRecord[],
  of: LangFilesOf,
): Promise<void> {
  // A pack named only in its manifest has no language files, and so no list of them.
  if (texts.length === 0) return;
  const listed: TextRecord[] = [];
  for (const text of texts) {
    const name = langFileName(text);
    if (name === undefined) continue;
    const path = `${folder}/${name}`;
    const content =
      of.form === "skin"
        ? skinPackLangFile(text, of.packageName, of.skins)
        : // A texture pack's file carries its name and description only; its other pairs are the pack's own.
          await mergedFile(tree, path, of.form === "texture" ? { ...text, translations: [] } : text, of.form, of.named);
    if (content === undefined) continue;
    if (listed.length === 0) await fs.mkdir(folder, { recursive: true });
    await tree.write(path, content);
    listed.push(text);
  }
  if (listed.length > 0) await tree.write(`${folder}/languages.json`, languagesJson(listed));
}
