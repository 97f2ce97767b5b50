// A pack's language file as packaging writes it over the file the pack brought: every pair the
// pack carried stays where it was, and the name, the description and the pairs the project
// holds are set in it. The project keeps only what the creator edits; the translation tables of
// an imported pack live in its own files.
import type { TextRecord } from "@/lib/project/model";
import { langValue, packLangFile, texturePackLangFile } from "./texts";

export type LangFileForm = "pack" | "texture";

/** Which of the pack's name and description its language files give (`namedInLangFiles`). */
export interface NamedLines {
  name: boolean;
  description: boolean;
}

const BOTH: NamedLines = { name: true, description: true };

const BOM = "\uFEFF";
const NAME_KEY = "pack.name";
const DESCRIPTION_KEY = "pack.description";

interface Pair {
  key: string;
  value: string;
}

/** The pairs this program sets in a language file: the name and description it gives, then the held ones. */
function pairsOf(text: TextRecord, named: NamedLines): Pair[] {
  const held = (text.translations ?? [])
    .map((entry) => ({ key: entry.key.trim(), value: langValue(entry.value) }))
    .filter((pair) => pair.key !== "" && pair.key !== NAME_KEY && pair.key !== DESCRIPTION_KEY);
  return [
    ...(named.name ? [{ key: NAME_KEY, value: langValue(text.packName) }] : []),
    ...(named.description ? [{ key: DESCRIPTION_KEY, value: langValue(text.packDescription) }] : []),
    ...held,
  ];
}

const lineOf = (pair: Pair) => `${pair.key}=${pair.value}`;

/** A file made from the project alone; empty when it has nothing to say. */
function newFile(text: TextRecord, form: LangFileForm, named: NamedLines): string {
  if (named.name && named.description) return form === "texture" ? texturePackLangFile(text) : packLangFile(text);
  const lines = pairsOf(text, named).map(lineOf);
  if (lines.length === 0) return "";
  return form === "texture" ? lines.join("\n") : lines.map((line) => `${line}\n`).join("");
}

/**
 * The language file of `text`, written over `existing` (the pack's own file, or undefined when
 * there is none). A line whose key is set here gets the new value and keeps its line end; the
 * other lines, comments and blank lines stay as they are; a pair the file lacks is added: the name
 * at the top, the description under the name, the others at the end. The name and description
 * are set only where `named` says the files give them: a pack whose manifest names it keeps the
 * files' own lines.
 */
export function mergeLangFile(
  existing: string | undefined,
  text: TextRecord,
  form: LangFileForm,
  named: NamedLines = BOTH,
): string {
  if (existing === undefined || existing.replace(BOM, "").trim() === "") return newFile(text, form, named);
  const pairs = pairsOf(text, named);
  const values = new Map(pairs.map((pair) => [pair.key, pair.value]));
  const written = new Set<string>();
  const bom = existing.startsWith(BOM) ? BOM : "";
  const lineEnd = existing.includes("\r\n") ? "\r\n" : "\n";
  const merged: string[] = [];
  let nameLine = -1;
  for (const line of existing.slice(bom.length).split("\n")) {
    const equals = line.indexOf("=");
    const key = equals < 0 ? "" : line.slice(0, equals).trim();
    if (key === NAME_KEY && nameLine < 0) nameLine = merged.length;
    const value = values.get(key);
    if (value === undefined) {
      merged.push(line);
      continue;
    }
    written.add(key);
    merged.push(`${key}=${value}${line.endsWith("\r") ? "\r" : ""}`);
  }
  const head: string[] = [];
  if (named.name && !written.has(NAME_KEY)) head.push(`${NAME_KEY}=${values.get(NAME_KEY)}`);
  // A missing description goes under the name, wherever the file has it.
  if (named.description && !written.has(DESCRIPTION_KEY)) {
    const description = `${DESCRIPTION_KEY}=${values.get(DESCRIPTION_KEY)}`;
    if (nameLine < 0) head.push(description);
    else merged.splice(nameLine + 1, 0, description + (lineEnd === "\r\n" ? "\r" : ""));
  }
  const tail = pairs
    .filter((pair) => pair.key !== NAME_KEY && pair.key !== DESCRIPTION_KEY && !written.has(pair.key))
    .map(lineOf);
  let body = merged.join("\n");
  if (tail.length > 0) body += (body.endsWith("\n") ? "" : lineEnd) + tail.join(lineEnd) + lineEnd;
  return bom + head.map((line) => line + lineEnd).join("") + body;
}
