// A pack's language file as packaging writes it over the file the pack brought: every pair the
// pack carried stays where it was, and the name, the description and the pairs the project
// holds are set in it. The project keeps only what the creator edits; the translation tables of
// an imported pack live in its own files.
import type { TextRecord } from "@/lib/project/model";
import { langValue, packLangFile, texturePackLangFile } from "./texts";

export type LangFileForm = "pack" | "texture";

const BOM = "\uFEFF";

interface Pair {
  key: string;
  value: string;
}

/** The pairs this program sets in a language file: name and description first, then the held ones. */
function pairsOf(text: TextRecord): Pair[] {
  const held = (text.translations ?? [])
    .map((entry) => ({ key: entry.key.trim(), value: langValue(entry.value) }))
    .filter((pair) => pair.key !== "");
  return [
    { key: "pack.name", value: langValue(text.packName) },
    { key: "pack.description", value: langValue(text.packDescription) },
    ...held.filter((pair) => pair.key !== "pack.name" && pair.key !== "pack.description"),
  ];
}

/**
 * The language file of `text`, written over `existing` (the pack's own file, or undefined when
 * there is none). A line whose key is set here gets the new value and keeps its line end; the
 * other lines, comments and blank lines stay as they are; a pair the file lacks is added: the name
 * at the top, the description under the name, the others at the end.
 */
export function mergeLangFile(existing: string | undefined, text: TextRecord, form: LangFileForm): string {
  if (existing === undefined || existing.replace(BOM, "").trim() === "")
    return form === "texture" ? texturePackLangFile(text) : packLangFile(text);
  const pairs = pairsOf(text);
  const values = new Map(pairs.map((pair) => [pair.key, pair.value]));
  const written = new Set<string>();
  const bom = existing.startsWith(BOM) ? BOM : "";
  const lineEnd = existing.includes("\r\n") ? "\r\n" : "\n";
  const merged: string[] = [];
  let nameLine = -1;
  for (const line of existing.slice(bom.length).split("\n")) {
    const equals = line.indexOf("=");
    const key = equals < 0 ? "" : line.slice(0, equals).trim();
    const value = values.get(key);
    if (value === undefined) {
      merged.push(line);
      continue;
    }
    if (key === "pack.name" && nameLine < 0) nameLine = merged.length;
    written.add(key);
    merged.push(`${key}=${value}${line.endsWith("\r") ? "\r" : ""}`);
  }
  const lineOf = (pair: Pair) => `${pair.key}=${pair.value}`;
  const [name, description] = pairs as [Pair, Pair];
  const head: string[] = [];
  if (!written.has("pack.name")) head.push(lineOf(name));
  // A missing description goes under the name, wherever the file has it.
  if (!written.has("pack.description")) {
    if (nameLine < 0) head.push(lineOf(description));
    else merged.splice(nameLine + 1, 0, lineOf(description) + (lineEnd === "\r\n" ? "\r" : ""));
  }
  const tail = pairs
    .slice(2)
    .filter((pair) => !written.has(pair.key))
    .map(lineOf);
  let body = merged.join("\n");
  if (tail.length > 0) body += (body.endsWith("\n") ? "" : lineEnd) + tail.join(lineEnd) + lineEnd;
  return bom + head.map((line) => line + lineEnd).join("") + body;
}
