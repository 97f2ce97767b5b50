// The skin pack's "skins.json" and the names a skin gets in it, in its file and in the language files.
import type { SkinRecord, TextRecord, Translation } from "@/lib/project/model";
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
 * The pack's own lines beside its name ("skinpack.<pack>.by") are kept apart, keyed by what
 * follows the pack's key.
 */
export function keySkinTranslations(
  texts: readonly TextRecord[],
  skins: readonly { name: string; localizationName: string }[],
  packLocalizationName: string,
  kept = 0,
): TextRecord[] {
  const prefix = `skin.${packLocalizationName}.`;
  const packPrefix = `skinpack.${packLocalizationName}.`;
  return texts.map((text) => {
    const translations = text.translations ?? [];
    const byKey = new Map<string, string>();
    const packLines: Translation[] = [];
    for (const entry of translations.slice(kept)) {
      if (entry.key.startsWith(prefix) && !byKey.has(entry.key)) byKey.set(entry.key, entry.value);
      else if (entry.key.startsWith(packPrefix) && entry.key.length > packPrefix.length)
        packLines.push({ key: entry.key.slice(packPrefix.length), value: entry.value });
    }
    return {
      ...text,
      ...(packLines.length > 0 ? { skinPackLines: packLines } : {}),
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

type ListedSkin = Pick<SkinRecord, "name" | "model" | "price" | "skins_json_entry">;

// A key or a file name the game can tell from another needs one of these.
const USABLE = /[A-Za-z0-9]/;
const KEY_CHARS = /^[A-Za-z0-9_.-]+$/;
const HUMANOID_GEOMETRIES = new Set(["geometry.humanoid.custom", "geometry.humanoid.customSlim"]);
// The keys of "skins.json" the list sets itself; every other key the pack's list held stays.
const LIST_KEYS = new Set(["skins", "serialize_name", "localization_name"]);

/** The key an imported skin keeps from its pack, when it is one the language files can carry. */
function heldSkinKey(skin: Pick<SkinRecord, "skins_json_entry">): string | undefined {
  const held = skin.skins_json_entry?.localization_name;
  return typeof held === "string" && KEY_CHARS.test(held) && USABLE.test(held) ? held : undefined;
}

/**
 * The key a skin asks for as its own record tells it: an imported skin its pack's, any other its
 * name's, which is empty, or only signs, for a name in another script.
 */
export function ownSkinKey(skin: Pick<SkinRecord, "name" | "skins_json_entry">): string {
  return heldSkinKey(skin) ?? formatLocalizationSkinName(skin.name ?? "");
}

/**
 * A key for a name that holds nothing a key may (a name in another script): made from the name
 * alone, so it stays the same from run to run whatever the other skins are.
 */
function madeSkinKey(name: string): string {
  let hash = 0x811c9dc5;
  for (const char of name.trim()) hash = Math.imul(hash ^ char.codePointAt(0)!, 0x01000193) >>> 0;
  return `skin_${hash.toString(16).padStart(8, "0")}`;
}

/** The geometry an imported skin brought that is none of the two the skin page's model stands for. */
export function ownSkinGeometry(skin: Pick<SkinRecord, "skins_json_entry">): string | undefined {
  const geometry = skin.skins_json_entry?.geometry;
  return typeof geometry === "string" && geometry !== "" && !HUMANOID_GEOMETRIES.has(geometry) ? geometry : undefined;
}

/** What the game knows a skin of the list by. */
export interface ListedSkinNames {
  localizationName: string;
  texture: string;
}

/** `first`, else the first name `next` makes that `taken` lacks (compared without case); it is taken then. */
function claim(taken: Set<string>, first: string, next: (count: number) => string): string {
  let candidate = first;
  for (let count = 2; taken.has(candidate.toLowerCase()); count += 1) candidate = next(count);
  taken.add(candidate.toLowerCase());
  return candidate;
}

// A name the name rules keep whole but for blanks and signs: all of it printable ASCII.
const PLAIN_NAME = /^[\x20-\x7e]*$/;
const hasUsableStem = (file: string) => USABLE.test(file.replace(/custom_|customSlim_|\.png$/g, ""));

/**
 * Each skin's key in "skins.json" and the language files, and its texture file, none shared with
 * another skin of the list (compared without case: the pack is unpacked on file systems that
 * ignore it). An imported skin keeps its pack's key; any other is keyed by its name, and where
 * the name rules leave nothing of a name (a name in another script) by a key made from it. A
 * plain name names the file; any other name, of which the rules would keep only some signs, gives
 * way to the key. A key or file already taken gets a number.
 */
export function skinListNames(
  skins: readonly Pick<SkinRecord, "name" | "model" | "skins_json_entry">[],
): ListedSkinNames[] {
  const keys = new Set<string>();
  const files = new Set<string>();
  return skins.map((skin) => {
    const name = skin.name ?? "";
    const own = ownSkinKey(skin);
    const wanted = USABLE.test(own) ? own : madeSkinKey(name);
    const localizationName = claim(keys, wanted, (count) => `${wanted}_${count}`);
    const named = formatSkinFilePath(name, skin.model);
    const prefix = skin.model === "default" ? "custom_" : "customSlim_";
    if (PLAIN_NAME.test(name) && hasUsableStem(named) && !files.has(named.toLowerCase())) {
      files.add(named.toLowerCase());
      return { localizationName, texture: named };
    }
    const texture = claim(
      files,
      `${prefix}${localizationName}.png`,
      (count) => `${prefix}${localizationName}_${count}.png`,
    );
    return { localizationName, texture };
  });
}

/**
 * The first skin whose texture file or localization name, as its name gives them, is already
 * another skin's, or undefined. File names compare without case: the pack is unpacked on file
 * systems that ignore it. An imported skin, keyed by its pack, and a name the rules leave no key
 * of are left to `skinListNames`, which keeps them apart.
 */
export function findSkinNameCollision(
  skins: readonly Pick<SkinRecord, "name" | "model" | "skins_json_entry">[],
): { index: number; name: string } | undefined {
  const files = new Set<string>();
  const keys = new Set<string>();
  for (const [index, skin] of skins.entries()) {
    const key = formatLocalizationSkinName(skin.name);
    if (skin.skins_json_entry || !USABLE.test(key)) continue;
    const file = formatSkinFilePath(skin.name, skin.model).toLowerCase();
    if (files.has(file) || keys.has(key)) return { index, name: skin.name };
    files.add(file);
    keys.add(key);
  }
  return undefined;
}

/**
 * An imported skin keeps every key of its pack's entry; the list sets its key, texture and price,
 * and its geometry unless the entry names one of its own (the pack's "geometry.json" holds it).
 */
function skinEntry(skin: ListedSkin, names: ListedSkinNames): Record<string, unknown> {
  return {
    ...skin.skins_json_entry,
    localization_name: names.localizationName,
    geometry:
      ownSkinGeometry(skin) ?? (skin.model === "default" ? "geometry.humanoid.custom" : "geometry.humanoid.customSlim"),
    texture: names.texture,
    type: skin.price,
  };
}

/**
 * Without a package name the pack's own names are left out rather than written empty. `held` is
 * the skin list the pack came with: its keys beside the three the list sets stay.
 */
export function skinsJson(
  skins: readonly ListedSkin[],
  packageName: string | undefined,
  held?: Readonly<Record<string, unknown>> | null,
): string {
  const names = skinListNames(skins);
  const kept = Object.entries(held ?? {}).filter(([key]) => !LIST_KEYS.has(key));
  return toPackJson({
    skins: skins.map((skin, index) => skinEntry(skin, names[index]!)),
    ...(packageName ? { serialize_name: packageName, localization_name: packageName } : {}),
    ...Object.fromEntries(kept),
  });
}
