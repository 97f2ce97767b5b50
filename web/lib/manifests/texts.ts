// Language files and the language list of every pack kind.
import type { TextRecord } from "@/lib/project/model";
import { toPackJson } from "./json";

/** Blank names and descriptions take the manifest header's; the entries are changed in place. */
export function fillDefaultTexts(
  texts: TextRecord[],
  name: string | undefined,
  description: string | undefined,
): TextRecord[] {
  for (const text of texts) {
    if ((text.packName ?? "").trim() === "" && name !== undefined) text.packName = name;
    if ((text.packDescription ?? "").trim() === "" && description !== undefined) text.packDescription = description;
  }
  return texts;
}

const NOT_A_PLAIN_NAME = /[/\\\0]/;

/**
 * The file name of a text entry's language file, or undefined when the entry names something
 * other than a plain file in its "texts" folder (names come from imported packs).
 */
export function langFileName(text: TextRecord): string | undefined {
  const base = text.packTextLanguage ?? "";
  const name = base.endsWith(".lang") ? base : `${base}.lang`;
  if (base === "" || name === ".lang" || NOT_A_PLAIN_NAME.test(name) || name.startsWith("..")) return undefined;
  return name;
}

const LINE_BREAKS = /\r\n|\r|\n/g;

/**
 * A value as one line of a language file: the game ends a value at its line end and reads the
 * two characters "\n" as a line break, so a break typed into a form or brought by a manifest's
 * description is written that way. Text already written with "\n" stays as it is.
 */
export function langValue(value: string | undefined): string {
  return (value ?? "").trim().replace(LINE_BREAKS, "\\n");
}

const translationLines = (text: TextRecord) =>
  (text.translations ?? []).map((entry) => `${entry.key.trim()}=${langValue(entry.value)}\n`).join("");

/** A world, a dynamic world, and a behavior or resource pack of a world or an add-on. */
export function packLangFile(text: TextRecord): string {
  return `pack.name=${langValue(text.packName)}\npack.description=${langValue(text.packDescription)}\n${translationLines(text)}`;
}

/** A texture pack's file ends after its description, without a line end. */
export function texturePackLangFile(text: TextRecord): string {
  return `pack.name=${langValue(text.packName)}\npack.description=${langValue(text.packDescription)}`;
}

/** The skin pack's name, then each skin's name under "skin.<package>.<its localization name>". */
export function skinPackLangFile(text: TextRecord, packageName: string): string {
  const skins = (text.translations ?? [])
    .map((entry) => `skin.${packageName}.${(entry.key.split(".").pop() ?? "").trim()}=${langValue(entry.value)}\n`)
    .join("");
  return `skinpack.${packageName}=${langValue(text.packName)}\n${skins}`;
}

/** "languages.json": the language file names without ".lang", in the order of the texts. */
export function languagesJson(texts: readonly TextRecord[]): string {
  return toPackJson(texts.map((text) => (text.packTextLanguage ?? "").replace(/\.lang$/, "")));
}

/** "levelname.txt": the world's first name as held, with no line end. */
export function levelName(texts: readonly TextRecord[]): string {
  return texts[0]?.packName ?? "";
}
