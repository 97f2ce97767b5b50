// Pure rules of the project editing operations: which pack a text kind names, safe file names,
// paths that stay inside the package tree, and the skin list kept in step with its translations.
import { formatLocalizationSkinName, ownSkinKey } from "@/lib/manifests/skinList";
import { packText } from "@/lib/manifests/texts";
import { isInside, withForwardSlashes } from "@/lib/paths";
import type { AddonPack, PackContent, Project, SkinPack, SkinRecord, TextRecord, WorldPack } from "./model";
import { defaultTextIndex } from "./naming";

export type TextKind =
  | "SKIN"
  | "WORLD"
  | "WORLD_BEHAVIOR_PACK"
  | "WORLD_RESOURCE_PACK"
  | "DYNAMIC_WORLD"
  | "DYNAMIC_WORLD_BEHAVIOR_PACK"
  | "DYNAMIC_WORLD_RESOURCE_PACK"
  | "ADDON_BEHAVIOR_PACK"
  | "ADDON_RESOURCE_PACK";

export const modalTypeMapBehavior = {
  ADDON: "ADDON_BEHAVIOR_PACK",
  DYNAMIC_WORLD: "DYNAMIC_WORLD_BEHAVIOR_PACK",
  WORLD: "WORLD_BEHAVIOR_PACK",
} as const;
export const modalTypeMapResource = {
  ADDON: "ADDON_RESOURCE_PACK",
  DYNAMIC_WORLD: "DYNAMIC_WORLD_RESOURCE_PACK",
  WORLD: "WORLD_RESOURCE_PACK",
} as const;

interface TextHolder {
  texts: TextRecord[];
  defaultLangIndex?: number;
}

type WorldField = "worldPack" | "dynamicWorldPack";
type PackPart = "world" | "behaviorPack" | "resourcePack";
type KindPlace =
  | { field: "skinPack" }
  | { field: WorldField; part: PackPart }
  | { field: "addonPack"; part: "behaviorPack" | "resourcePack" };

const KIND_PLACES: Record<TextKind, KindPlace> = {
  SKIN: { field: "skinPack" },
  WORLD: { field: "worldPack", part: "world" },
  WORLD_BEHAVIOR_PACK: { field: "worldPack", part: "behaviorPack" },
  WORLD_RESOURCE_PACK: { field: "worldPack", part: "resourcePack" },
  DYNAMIC_WORLD: { field: "dynamicWorldPack", part: "world" },
  DYNAMIC_WORLD_BEHAVIOR_PACK: { field: "dynamicWorldPack", part: "behaviorPack" },
  DYNAMIC_WORLD_RESOURCE_PACK: { field: "dynamicWorldPack", part: "resourcePack" },
  ADDON_BEHAVIOR_PACK: { field: "addonPack", part: "behaviorPack" },
  ADDON_RESOURCE_PACK: { field: "addonPack", part: "resourcePack" },
};

export function isTextKind(value: unknown): value is TextKind {
  return typeof value === "string" && Object.hasOwn(KIND_PLACES, value);
}

function packOf(project: Project, kind: TextKind): TextHolder | undefined {
  const place = KIND_PLACES[kind];
  if (place.field === "skinPack") return project.skinPack ?? undefined;
  const holder = project[place.field] as (WorldPack & AddonPack) | null;
  const pack = holder?.[place.part as keyof (WorldPack & AddonPack)] as PackContent | undefined;
  return pack ?? undefined;
}

export const DEFAULT_LANG_INDEX_REQUIRED = "defaultLangIndex is required";

type TextField = "packName" | "packDescription";

/** A copy of the pack with one text field set in the record at `index`; packs are copied, never changed. */
function withText<P extends TextHolder>(pack: P, index: number, field: TextField, value: string): P {
  const texts = pack.texts.map((text, at) => (at === index ? { ...text, [field]: value } : text));
  return { ...pack, texts };
}

/**
 * A pack without language files given the record of the default language that its form shows
 * (the manifest's name and description, where it has them), so the first edit has one to change.
 */
function withFirstText<P extends TextHolder>(pack: P): P {
  return { ...pack, texts: [packText(pack)], defaultLangIndex: 0 };
}

function replacePack(project: Project, kind: TextKind, pack: TextHolder): Project {
  const place = KIND_PLACES[kind];
  if (place.field === "skinPack") return { ...project, skinPack: pack as SkinPack };
  const holder = project[place.field]!;
  return { ...project, [place.field]: { ...holder, [place.part]: pack } };
}

export type TextChange =
  | { ok: true; project: Project }
  | { ok: false; invalidKind: true }
  | { ok: false; invalidKind: false; message: string };

/**
 * Sets a pack's name or description in its default text record. Naming or describing a world
 * from its first language names or describes its behavior and resource packs too.
 */
export function changePackText(
  project: Project,
  kind: unknown,
  field: TextField,
  value: string,
  fallbackIndex?: number,
): TextChange {
  if (!isTextKind(kind)) return { ok: false, invalidKind: true };
  const pack = packOf(project, kind);
  if (!pack || !Array.isArray(pack.texts)) return { ok: false, invalidKind: true };
  if (pack.texts.length === 0)
    return changePackText(replacePack(project, kind, withFirstText(pack)), kind, field, value);
  const hasDefault = typeof pack.defaultLangIndex === "number";
  // The record the form shows is the one written, also when the held index names none.
  const index = hasDefault ? defaultTextIndex(pack) : field === "packDescription" ? fallbackIndex : undefined;
  if (typeof index !== "number") return { ok: false, invalidKind: false, message: DEFAULT_LANG_INDEX_REQUIRED };
  let changed = replacePack(project, kind, withText(pack, index, field, value));
  if ((kind === "WORLD" || kind === "DYNAMIC_WORLD") && index === 0) {
    const worldField: WorldField = kind === "WORLD" ? "worldPack" : "dynamicWorldPack";
    const world = changed[worldField]!;
    const follow = (part: PackContent | undefined, suffix: string) =>
      part && Array.isArray(part.texts) && typeof part.defaultLangIndex === "number"
        ? withText(part, defaultTextIndex(part), field, field === "packName" ? value + suffix : value)
        : part;
    changed = {
      ...changed,
      [worldField]: {
        ...world,
        behaviorPack: follow(world.behaviorPack, " Behavior Pack"),
        resourcePack: follow(world.resourcePack, " Resource Pack"),
      },
    };
  }
  return { ok: true, project: changed };
}

// Characters that would make a name leave its folder or confuse a file system.
// eslint-disable-next-line no-control-regex
const UNSAFE_NAME_CHARS = /[/\\\u0000-\u001f\u007f:*?"<>|]/g;
// eslint-disable-next-line no-control-regex
const UNSAFE_RUNS = /(?:[/\\\u0000-\u001f\u007f:*?"<>|]|\.{2,})+/g;

/**
 * A file name that stays inside its folder and is not one of `taken` (compared without case, as the
 * pack is unpacked on file systems that ignore it). `fallback` stands in for a name with nothing usable.
 */
export function safeUniqueFileName(wanted: string, taken: Iterable<string>, fallback = "file"): string {
  const used = new Set([...taken].map((name) => name.toLowerCase()));
  const dot = wanted.lastIndexOf(".");
  const hasExtension = dot > 0 && dot < wanted.length - 1 && !/[/\\]/.test(wanted.slice(dot));
  const clean = (text: string) =>
    text
      .replace(UNSAFE_RUNS, "_")
      .trim()
      .replace(/^\.+|\.+$/g, "");
  let stem = clean(hasExtension ? wanted.slice(0, dot) : wanted);
  const extension = hasExtension ? "." + clean(wanted.slice(dot + 1)).replace(/\./g, "") : "";
  if (stem.replace(/_/g, "") === "") stem = fallback;
  let candidate = stem + extension;
  for (let count = 2; used.has(candidate.toLowerCase()); count += 1) candidate = `${stem}_${count}${extension}`;
  return candidate;
}

const HAS_KEY_CHARACTER = /[A-Za-z0-9]/;

/**
 * A skin name that gives an unused key and file: a name whose key equals another skin's (an
 * imported skin's is its pack's) gets a number after it. A name with no letter or digit takes
 * `fallback`; a name in another script, which the name rules leave no key of, stays as it is:
 * the skin list makes it a key of its own. `others` are the other skins of the list.
 */
export function uniqueSkinName(
  wanted: string,
  others: readonly Pick<SkinRecord, "name" | "skins_json_entry">[],
  fallback = "Skin",
): string {
  const keys = new Set(others.map((skin) => ownSkinKey(skin).toLowerCase()));
  const clean = wanted
    .replace(UNSAFE_NAME_CHARS, " ")
    .replace(/\.{2,}/g, " ")
    .trim();
  const base = /[\p{L}\p{N}]/u.test(clean) ? clean : fallback;
  const taken = (name: string) => {
    const key = formatLocalizationSkinName(name);
    return HAS_KEY_CHARACTER.test(key) && keys.has(key.toLowerCase());
  };
  let candidate = base;
  for (let count = 2; taken(candidate); count += 1) candidate = `${base} ${count}`;
  return candidate;
}

/** Whether `path` names something strictly inside `folder`, with no "." or ".." step that could lead out. */
export function isInsideFolder(path: string, folder: string): boolean {
  if (typeof path !== "string" || path === "" || path.includes("\u0000")) return false;
  const forward = withForwardSlashes(path);
  if (forward.split("/").some((step) => step === ".." || step === ".")) return false;
  return isInside(forward, withForwardSlashes(folder));
}

/** The skin's position in the list: the same record, else the entry with the same file (its identity). */
export function skinPosition(list: readonly SkinRecord[], skin: SkinRecord): number {
  const same = list.indexOf(skin);
  if (same !== -1) return same;
  if (!skin.file_path) return -1;
  return list.findIndex((entry) => entry.file_path === skin.file_path);
}

/**
 * The skins a list holds, by what makes a skin the same skin: its file, and its key in the skin
 * list and the language files. A display name is neither: an imported skin shows the name its
 * language file gives it, while the skin list knows it by its key.
 */
export function heldSkins(list: readonly SkinRecord[]): { has: (filePath: string, key: string) => boolean } {
  const paths = new Set<string>();
  const files = new Set<string>();
  const keys = new Set<string>();
  for (const skin of list) {
    if (skin.file_path) paths.add(skin.file_path);
    if (skin.file_name) files.add(skin.file_name.toLowerCase());
    const key = ownSkinKey(skin);
    if (key) keys.add(key.toLowerCase());
  }
  // A list that holds no skin holds none of them: a new pack's thousands skip the name forms.
  if (paths.size === 0 && files.size === 0 && keys.size === 0) return { has: () => false };
  return {
    has: (filePath, key) => {
      const fileName = filePath.split("/").pop() ?? "";
      const formatted = formatLocalizationSkinName(key).toLowerCase();
      return (
        paths.has(filePath) ||
        (fileName !== "" && files.has(fileName.toLowerCase())) ||
        (formatted !== "" && keys.has(formatted))
      );
    },
  };
}

/** The texts with the translation at `position` dropped from every record that has one there. */
export function dropTranslationAt(texts: readonly TextRecord[], position: number): TextRecord[] {
  return texts.map((text) =>
    text.translations.length > position
      ? { ...text, translations: text.translations.filter((_, at) => at !== position) }
      : text,
  );
}

/** The texts with the translation at `position` named after the skin. */
/** Whether every text record holding an entry at `position` already names it as `nameTranslationAt` would. */
export function nameTranslationHolds(texts: readonly TextRecord[], position: number, name: string): boolean {
  const key = formatLocalizationSkinName(name);
  const value = name.trim();
  return texts.every((text) => {
    const entry = text.translations[position];
    return text.translations.length <= position || (entry?.key === key && entry.value === value);
  });
}

/** Whether two skin records hold the same values, field by field. */
export function sameSkinRecord(a: SkinRecord, b: SkinRecord): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof SkinRecord>;
  return [...keys].every((key) => a[key] === b[key]);
}

export function nameTranslationAt(texts: readonly TextRecord[], position: number, name: string): TextRecord[] {
  return texts.map((text) =>
    text.translations.length > position
      ? {
          ...text,
          translations: text.translations.map((entry, at) =>
            at === position ? { key: formatLocalizationSkinName(name), value: name.trim() } : entry,
          ),
        }
      : text,
  );
}
