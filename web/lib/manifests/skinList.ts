// The skin pack's "skins.json" and the names a skin gets in it, in its file and in the language files.
import type { SkinRecord, TextRecord } from "@/lib/project/model";
import { toPackJson } from "./json";

const OUTSIDE_NAME_CHARS = /[^A-Za-z0-9_.-]/g;
const MARKED = /custom_|customSlim_/;

export function formatLocalizationSkinName(name: string): string {
  return name
    .replace(/custom_|customSlim_/g, "")
    .trim()
    .replace(/ /g, "_")
    .replace(OUTSIDE_NAME_CHARS, "");
}

/**
 * A name already made by this rule (it carries the model's prefix) comes back unchanged, but only
 * while it is a plain file name: a marked name holding a path separator goes through the same
 * character rule as any other, so it can never point outside the skin pack's folder.
 */
export function formatSkinFilePath(name: string, model: string): string {
  if (MARKED.test(name) && !/[/\\\0]/.test(name) && name !== "." && name !== "..") return name;
  const prefix = model === "default" ? "custom_" : "customSlim_";
  return `${prefix}${name.trim().replace(/ /g, "_").replace(OUTSIDE_NAME_CHARS, "")}.png`;
}

/** The name of an imported skin, read back from the pack's first language texts. */
export function getSkinDefaultName(
  texts: readonly TextRecord[] | undefined,
  skinLocalizationName: string,
  packLocalizationName: string,
): string {
  const key = `skin.${packLocalizationName}.${skinLocalizationName}`;
  return texts?.[0]?.translations?.find((entry) => entry.key === key)?.value ?? skinLocalizationName;
}

/**
 * `getSkinDefaultName` for every skin of one pack, with the pack's first language texts looked
 * up once: a pack of thousands of skins would otherwise search its texts once per skin.
 */
export function skinNamesOf(pack: {
  texts?: readonly TextRecord[];
  skinsJSON?: { localization_name?: string };
}): (skinLocalizationName: string) => string {
  const prefix = `skin.${pack.skinsJSON?.localization_name ?? ""}.`;
  const byKey = new Map<string, string>();
  for (const entry of pack.texts?.[0]?.translations ?? []) {
    // The first entry of a key answers, as the search does.
    if (entry.key.startsWith(prefix) && !byKey.has(entry.key)) byKey.set(entry.key, entry.value);
  }
  return (skinLocalizationName) => byKey.get(prefix + skinLocalizationName) ?? skinLocalizationName;
}

/**
 * A pack's texts with one translation per skin, in list order, each under the key "skins.json"
 * gives the skin: the language files name a skin by its position in the list and its formatted
 * name, while a published pack keys its skins by its own names and lists them in any order. Each
 * language keeps its own name for a skin (its `skin.<pack>.<skin>` line), else gets the skin's
 * shown name; the entries of the first `kept` skins, already held in this form, stay as they are.
 * Lines that name no skin of the list go: at a skin's position they would name the wrong skin.
 */
export function keySkinTranslations(
  texts: readonly TextRecord[],
  skins: readonly { name: string; localizationName: string }[],
  packLocalizationName: string,
  kept = 0,
): TextRecord[] {
  const prefix = `skin.${packLocalizationName}.`;
  return texts.map((text) => {
    const translations = text.translations ?? [];
    const byKey = new Map<string, string>();
    for (const entry of translations.slice(kept))
      if (entry.key.startsWith(prefix) && !byKey.has(entry.key)) byKey.set(entry.key, entry.value);
    return {
      ...text,
      translations: [
        ...translations.slice(0, kept),
        ...skins.map((skin) => ({
          key: formatLocalizationSkinName(skin.name),
          value: byKey.get(prefix + skin.localizationName) ?? skin.name.trim(),
        })),
      ],
    };
  });
}

type ListedSkin = Pick<SkinRecord, "name" | "model" | "price">;

/**
 * The first skin whose texture file or localization name is already another skin's, or
 * undefined. File names compare without case: the pack is unpacked on file systems that ignore it.
 */
export function findSkinNameCollision(
  skins: readonly Pick<SkinRecord, "name" | "model">[],
): { index: number; name: string } | undefined {
  const files = new Set<string>();
  const keys = new Set<string>();
  for (const [index, skin] of skins.entries()) {
    const file = formatSkinFilePath(skin.name, skin.model).toLowerCase();
    const key = formatLocalizationSkinName(skin.name);
    if (files.has(file) || keys.has(key)) return { index, name: skin.name };
    files.add(file);
    keys.add(key);
  }
  return undefined;
}

/** Without a package name the pack's own names are left out rather than written empty. */
export function skinsJson(skins: readonly ListedSkin[], packageName: string | undefined): string {
  return toPackJson({
    skins: skins.map((skin) => ({
      localization_name: formatLocalizationSkinName(skin.name),
      geometry: skin.model === "default" ? "geometry.humanoid.custom" : "geometry.humanoid.customSlim",
      texture: formatSkinFilePath(skin.name, skin.model),
      type: skin.price,
    })),
    ...(packageName ? { serialize_name: packageName, localization_name: packageName } : {}),
  });
}
