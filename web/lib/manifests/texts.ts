// Language files and the language list of every pack kind, and the name and description a pack
// carries: its language files' first, else its manifest header's own.
import type { Manifest, SkinRecord, TextRecord } from "@/lib/project/model";
import { getDefaultTextLanguage } from "@/lib/project/naming";
import { HEADER_DESCRIPTION_KEY, HEADER_NAME_KEY, headerText } from "./headerText";
import { toPackJson } from "./json";
import { skinListNames } from "./skinList";

export { HEADER_DESCRIPTION_KEY, HEADER_NAME_KEY, headerText };

/** The language file a pack without any gets first. */
export const DEFAULT_LANGUAGE_FILE = "en_US.lang";

const isBlank = (text: string | undefined) => (text ?? "").trim() === "";

interface TextsHolder {
  texts?: TextRecord[];
  manifest?: Pick<Manifest, "header">;
}

/**
 * The text record a pack's forms show and its checks read: its default language's, with a name or
 * description that no language file gives taken from the manifest header, where most published
 * behavior and resource packs keep them. A pack without language files is shown a record of the
 * default language, which the first edit creates.
 */
export function packText(pack: TextsHolder | null | undefined): TextRecord {
  const held = getDefaultTextLanguage(pack);
  const header = pack?.manifest?.header;
  const fromHeader = (own: string, value: unknown) => (isBlank(own) && headerText(value) ? headerText(value) : own);
  return {
    ...held,
    packTextLanguage: held.packTextLanguage || DEFAULT_LANGUAGE_FILE,
    packName: fromHeader(held.packName, header?.name),
    packDescription: fromHeader(held.packDescription, header?.description),
  };
}

/**
 * Which of the pack's name and description its language files give: those its manifest header
 * points at them for ("pack.name", "pack.description", or nothing). A header with a text of its
 * own names the pack itself, as the game reads it.
 */
export function namedInLangFiles(header: { name?: unknown; description?: unknown } | undefined): {
  name: boolean;
  description: boolean;
} {
  return { name: headerText(header?.name) === "", description: headerText(header?.description) === "" };
}

/**
 * The name and description a rebuilt manifest header carries: the keys into the language files
 * where the manifest points at them, else the pack's own text (as edited, else as the header held
 * it), so a pack named in its manifest stays named there and its language files keep their lines.
 */
export function carriedHeaderTexts(pack: TextsHolder): { name: string; description: string } {
  // What the forms show: the default language's text, else the header's own.
  const shown = packText(pack);
  const named = namedInLangFiles(pack.manifest?.header);
  return {
    name: named.name ? HEADER_NAME_KEY : shown.packName.trim(),
    description: named.description ? HEADER_DESCRIPTION_KEY : shown.packDescription.trim(),
  };
}

/**
 * Blank names and descriptions take the manifest header's own texts; the entries are changed in
 * place. A header that holds only the key into the language files gives nothing: the file would
 * name the pack by its key.
 */
export function fillDefaultTexts(
  texts: TextRecord[],
  name: string | undefined,
  description: string | undefined,
): TextRecord[] {
  const ownName = headerText(name);
  const ownDescription = headerText(description);
  for (const text of texts) {
    if (isBlank(text.packName) && ownName) text.packName = ownName;
    if (isBlank(text.packDescription) && ownDescription) text.packDescription = ownDescription;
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

/**
 * The skin pack's name and its own lines beside it (its author's), then each skin's name under
 * "skin.<package>." and the key the skin list gives it: the translations stand in list order, one
 * per skin, and a skin this language has none for is named as the list names it.
 */
export function skinPackLangFile(
  text: TextRecord,
  packageName: string,
  skins: readonly Pick<SkinRecord, "name" | "model" | "skins_json_entry">[],
): string {
  const own = (text.skinPackLines ?? [])
    .filter((line) => line.key.trim() !== "")
    .map((line) => `skinpack.${packageName}.${line.key.trim()}=${langValue(line.value)}\n`)
    .join("");
  const translations = text.translations ?? [];
  const named = skinListNames(skins)
    .map(({ localizationName }, at) => {
      const value = translations[at]?.value ?? skins[at]!.name;
      return `skin.${packageName}.${localizationName}=${langValue(value)}\n`;
    })
    .join("");
  return `skinpack.${packageName}=${langValue(text.packName)}\n${own}${named}`;
}

/** "languages.json": the language file names without ".lang", in the order of the texts. */
export function languagesJson(texts: readonly TextRecord[]): string {
  return toPackJson(texts.map((text) => (text.packTextLanguage ?? "").replace(/\.lang$/, "")));
}

/** "levelname.txt": the world's first name as held, with no line end. */
export function levelName(texts: readonly TextRecord[]): string {
  return texts[0]?.packName ?? "";
}
