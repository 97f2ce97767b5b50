// Reads an imported pack's ".lang" files into text records, and finds the names under which the
// analysis' paths are stored in the pick.
import type { TextRecord } from "@/lib/project/model";
import { mapBounded } from "./boundedMap";
import { lastSegment } from "./entryList";
import { decodeText, type PackSource } from "./packSource";

export interface ReaderLog {
  info(message: string, ...values: unknown[]): void;
  error(message: string, ...values: unknown[]): void;
  debug(message: string, ...values: unknown[]): void;
}

export const SILENT_READER_LOG: ReaderLog = { info: () => {}, error: () => {}, debug: () => {} };

/**
 * The name under which a path of the analysis is stored in the pick: the analysis takes a
 * packaged tree's prefix off the front of every name, and this puts it back.
 */
export function unsanitizedPath(name: string, prefix: string | null | undefined): string {
  if (!prefix) return name;
  if (!name) return prefix;
  if (name.startsWith(prefix)) return name;
  return `${prefix.replace(/\/$/, "")}/${name}`;
}

const COMMENT = "\t#";

/**
 * A value as the game reads it: it ends where a tab and "#" open a comment (published language
 * files end many lines with "\t#"), and blanks around it are no part of it.
 */
export function langLineValue(raw: string): string {
  const comment = raw.indexOf(COMMENT);
  return (comment < 0 ? raw : raw.slice(0, comment)).trim();
}

/**
 * One ".lang" file; every line splits at its first "=", so a value may hold "=" itself. A skin
 * pack is named by the line "skinpack." + `skinPackKey` (the key its skin list gives it); its
 * other "skinpack." lines, such as its author's "skinpack.<key>.by", are kept as translations.
 * Without that line (or a key), the shortest "skinpack." key names it: the lines beside the
 * name extend the name's key.
 */
export function parseLangFile(
  fileName: string,
  content: string,
  isSkinPack: boolean,
  skinPackKey?: string,
): TextRecord {
  const record: TextRecord = { packTextLanguage: fileName, packName: "", packDescription: "", translations: [] };
  const nameKey = skinPackKey ? `skinpack.${skinPackKey}` : undefined;
  let named = false;
  for (const line of content.split("\n")) {
    const equals = line.indexOf("=");
    if (equals < 0) continue;
    const key = line.slice(0, equals).trim();
    const value = langLineValue(line.slice(equals + 1));
    if (key === "pack.name") record.packName = value;
    else if (key === "pack.description") record.packDescription = value;
    else if (isSkinPack && key === nameKey) {
      record.packName = value;
      named = true;
    } else if (key && value) record.translations.push({ key, value });
  }
  if (isSkinPack && !named) nameByShortestSkinPackKey(record);
  return record;
}

function nameByShortestSkinPackKey(record: TextRecord): void {
  let shortest = -1;
  record.translations.forEach((entry, at) => {
    if (
      entry.key.startsWith("skinpack.") &&
      (shortest < 0 || entry.key.length < record.translations[shortest]!.key.length)
    )
      shortest = at;
  });
  if (shortest < 0) return;
  record.packName = record.translations[shortest]!.value;
  record.translations.splice(shortest, 1);
}

/**
 * The keys of a language file's name and description. Only the lines holding one of them can
 * change what `parseLangNames` finds: each line is judged on its own, so those lines alone give
 * the same record as the whole file.
 */
export const NAME_KEYS = ["pack.name", "pack.description"] as const;

/** Language files read at once where only their names are kept. */
const NAMES_IN_FLIGHT = 8;

/**
 * Only the name and description of a ".lang" file, without its translation table: the table
 * stays in the pack's own file in the package tree, which packaging writes back with the names
 * set in it, so the project record holds just what the creator edits. A large pack carries
 * dozens of these files with hundreds of thousands of pairs.
 */
export function parseLangNames(fileName: string, content: string): TextRecord {
  const record: TextRecord = { packTextLanguage: fileName, packName: "", packDescription: "", translations: [] };
  for (const [key, field] of [
    [NAME_KEYS[0], "packName"],
    [NAME_KEYS[1], "packDescription"],
  ] as const) {
    const value = lastValueOf(content, key);
    if (value !== undefined) record[field] = value;
  }
  return record;
}

// The value of the last line whose key is `key`, as a full parse would keep it, found without
// splitting the whole file into lines.
function lastValueOf(content: string, key: string): string | undefined {
  let found: string | undefined;
  for (let at = content.indexOf(key); at >= 0; at = content.indexOf(key, at + key.length)) {
    const lineStart = content.lastIndexOf("\n", at - 1) + 1;
    if (content.slice(lineStart, at).trim() !== "") continue;
    const lineEnd = content.indexOf("\n", at);
    const line = content.slice(at + key.length, lineEnd < 0 ? content.length : lineEnd);
    const equals = line.indexOf("=");
    if (equals < 0 || line.slice(0, equals).trim() !== "") continue;
    found = langLineValue(line.slice(equals + 1));
  }
  return found;
}

export type TextsKept = "everything" | "namesOnly";

/**
 * The text records of the listed files, in list order; a file not in an archive is skipped. A
 * skin pack keeps its translations (they are its skins' names, edited on the skin-pack page);
 * every other pack keeps its names only.
 */
export async function readTextFiles(
  source: PackSource,
  names: readonly string[],
  prefix: string | null,
  isSkinPack: boolean,
  log: ReaderLog,
  { kept = isSkinPack ? "everything" : "namesOnly", skinPackKey }: { kept?: TextsKept; skinPackKey?: string } = {},
): Promise<TextRecord[]> {
  const records: TextRecord[] = [];
  // Where the source can pick out the name lines, the files are asked for together; each answer
  // is a few lines, however large the file.
  const readLines = kept === "namesOnly" ? source.readLines?.bind(source) : undefined;
  const lines = readLines
    ? await mapBounded(names, NAMES_IN_FLIGHT, (name) => readLines(unsanitizedPath(name, prefix), NAME_KEYS))
    : null;
  for (const [index, name] of names.entries()) {
    const stored = unsanitizedPath(name, prefix);
    if (source.isFolder) log.info("|IMPORT| Reading text file", stored);
    const read = lines ? lines[index]! : await source.read(stored);
    if (!read.ok) {
      if (!(read.missing && !source.isFolder))
        log.error(`[ERROR] [importer] [readTextFiles] → Error reading text file ${name}`, read.error);
      continue;
    }
    const content = decodeText(read.bytes);
    records.push(
      kept === "everything"
        ? parseLangFile(lastSegment(name), content, isSkinPack, skinPackKey)
        : parseLangNames(lastSegment(name), content),
    );
  }
  return records;
}

export function getDefaultLangIndex(texts: readonly TextRecord[]): number {
  const found = texts.findIndex((text) => text.packTextLanguage.toLowerCase() === "en_us.lang");
  return found < 0 ? 0 : found;
}
