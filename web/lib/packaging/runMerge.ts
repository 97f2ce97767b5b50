// Bringing what a packaging run changed in its copy of the project into the project the creator
// kept editing meanwhile, field by field: a field the run changed takes the run's value unless
// the creator changed the same field, whose edit then stays. Entries of lists, and the single
// images of the artwork, are paired by what makes them the same entry, never by where they stand:
// the run reorders the marketing screenshots, and the creator adds, removes and moves entries.
import { SINGLE_ART_KINDS } from "@/lib/art/artKinds";
import { skinKey } from "@/lib/skins/skinPage";

const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype;

/** Same content for records and lists; the same object for anything else (files are shared, not copied). */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b))
    return a.length === b.length && a.every((item, index) => sameValue(item, b[index]));
  if (isRecord(a) && isRecord(b)) {
    const keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every((key) => key in b && sameValue(a[key], b[key]));
  }
  return typeof a === "number" && typeof b === "number" && Number.isNaN(a) && Number.isNaN(b);
}

const ABSENT = Symbol("absent");
type Held = unknown | typeof ABSENT;

/** What makes an entry the same entry, as values compared one by one (files by reference). */
type Identity = (entry: Record<string, unknown>) => unknown[];

const firstNonEmpty = (...values: unknown[]) => values.find((value) => value !== undefined && value !== "") ?? "";

/**
 * An image of the artwork: the address the page shows it by, which an upload makes once and no run
 * changes; an imported image without one is known by its file on disk. The run rewrites `path`,
 * `virtual_path` and, for images it reads back from the tree, `file`, so none of those can name it.
 */
const artIdentity: Identity = (art) => [firstNonEmpty(art.id, art.url_blob_path, art.local_path)];

/** A skin: the key the skin page tells it by; the run sets only `file_path`. */
const skinIdentity: Identity = (skin) => [skinKey(skin)];

/** A pack: its folder and the archive it came from; one uploaded or reset meanwhile is another pack. */
const packIdentity: Identity = (pack) => [pack.folderName ?? "", pack.file ?? null];

const LIST_IDENTITIES: Record<string, Identity> = {
  marketingArts: artIdentity,
  storeArts: artIdentity,
  skinList: skinIdentity,
  texts: (text) => [text.packTextLanguage],
  translations: (translation) => [translation.key],
};

const RECORD_IDENTITIES: Record<string, Identity> = {
  ...Object.fromEntries(SINGLE_ART_KINDS.map((field) => [field, artIdentity])),
  behaviorPack: packIdentity,
  resourcePack: packIdentity,
  world: packIdentity,
};

function sameIdentity(identity: Identity, a: Held, b: Held): boolean {
  if (!isRecord(a) || !isRecord(b)) return a === b || (a == null && b == null);
  const left = identity(a);
  const right = identity(b);
  return left.length === right.length && left.every((value, index) => sameValue(value, right[index]));
}

/** Names an entry's identity as text; files and other objects by the number of their first sighting. */
function identityName(entry: unknown, identity: Identity, objects: unknown[]): string {
  const values = isRecord(entry) ? identity(entry) : [entry];
  const named = values.map((value) => {
    if (value === null || typeof value !== "object") return value;
    const at = objects.indexOf(value);
    return { object: at === -1 ? objects.push(value) - 1 : at };
  });
  return JSON.stringify(named);
}

/** Each entry with a key that tells it from the other entries of its list: its identity and which of its equals it is. */
function keyed(list: unknown[], identity: Identity, objects: unknown[]): { key: string; entry: unknown }[] {
  const seen = new Map<string, number>();
  return list.map((entry) => {
    const name = identityName(entry, identity, objects);
    const count = seen.get(name) ?? 0;
    seen.set(name, count + 1);
    return { key: `${name}#${count}`, entry };
  });
}

/**
 * A list merged entry by entry. The creator's list decides which entries there are: one the
 * creator removed stays removed, one the creator added stays as added; an entry the run added
 * joins at the end. The order is the creator's when the creator moved entries, else the run's.
 */
function mergeList(base: unknown[], ran: unknown[], live: unknown[], identity: Identity): unknown[] {
  // Files are shared by the three copies, so one registry numbers them for all three.
  const objects: unknown[] = [];
  const [baseList, ranList, liveList] = [base, ran, live].map((list) => keyed(list, identity, objects)) as [
    { key: string; entry: unknown }[],
    { key: string; entry: unknown }[],
    { key: string; entry: unknown }[],
  ];
  const baseOf = new Map(baseList.map(({ key, entry }) => [key, entry]));
  const ranOf = new Map(ranList.map(({ key, entry }) => [key, entry]));
  const liveOf = new Map(liveList.map(({ key, entry }) => [key, entry]));

  const merged = new Map<string, unknown>();
  for (const { key, entry } of liveList) {
    if (!baseOf.has(key)) merged.set(key, entry);
    else if (ranOf.has(key)) merged.set(key, mergeValue(baseOf.get(key), ranOf.get(key), entry));
    // An entry the run dropped goes unless the creator changed it meanwhile.
    else if (!sameValue(entry, baseOf.get(key))) merged.set(key, entry);
  }

  // The entries both kept, in the order of the run when the creator's order of them is the start's.
  const common = (list: { key: string }[]) =>
    list.map(({ key }) => key).filter((key) => baseOf.has(key) && ranOf.has(key) && liveOf.has(key));
  const liveCommon = common(liveList);
  const baseCommon = common(baseList);
  const creatorMoved = !sameValue(liveCommon, baseCommon);
  const slots = creatorMoved ? liveCommon : common(ranList);
  let slot = 0;
  const order = liveList.map(({ key }) => (baseOf.has(key) && ranOf.has(key) ? slots[slot++]! : key));
  const result = order.filter((key) => merged.has(key)).map((key) => merged.get(key));
  for (const { key, entry } of ranList) if (!baseOf.has(key) && !liveOf.has(key)) result.push(entry);
  return result;
}

function mergeRecord(base: Record<string, unknown>, ran: Record<string, unknown>, live: Record<string, unknown>) {
  const merged: Record<string, unknown> = {};
  for (const key of new Set([...Object.keys(live), ...Object.keys(ran)])) {
    const at = (record: Record<string, unknown>) => (key in record ? record[key] : ABSENT);
    const value = mergeValue(at(base), at(ran), at(live), key);
    if (value !== ABSENT) merged[key] = value;
  }
  // The thumbnail is made from the key art: a key art the creator replaced or removed meanwhile
  // takes the run's thumbnail of the old one with it.
  if ("thumbnail" in merged && "keyArt" in ran && !sameIdentity(artIdentity, merged.keyArt, ran.keyArt))
    merged.thumbnail = live.thumbnail;
  return merged;
}

function mergeValue(base: Held, ran: Held, live: Held, field?: string): Held {
  const recordIdentity = field === undefined ? undefined : RECORD_IDENTITIES[field];
  if (recordIdentity && (isRecord(live) || isRecord(ran) || isRecord(base))) {
    // Another image or pack than the one the run started from: the creator's, or the run's, whole.
    if (!sameIdentity(recordIdentity, live, base)) return live;
    if (!sameIdentity(recordIdentity, ran, base)) return sameValue(live, base) ? ran : live;
  }
  if (isRecord(base) && isRecord(ran) && isRecord(live)) return mergeRecord(base, ran, live);
  if (Array.isArray(base) && Array.isArray(ran) && Array.isArray(live)) {
    const listIdentity = field === undefined ? undefined : LIST_IDENTITIES[field];
    if (listIdentity) return mergeList(base, ran, live, listIdentity);
    if (base.length === ran.length && base.length === live.length)
      return live.map((item, index) => mergeValue(base[index], ran[index], item));
  }
  if (sameValue(ran, base)) return live;
  if (sameValue(live, base)) return ran;
  return live;
}

/**
 * The live project with the run's changes in it. `base` is the project as the run copied it,
 * `ran` the run's copy as its steps left it.
 */
export function mergeRunChanges<T>(base: T, ran: T, live: T): T {
  // A run that changed nothing leaves the live record as it is, not a copy of it.
  if (sameValue(base, ran)) return live;
  return mergeValue(base, ran, live) as T;
}

/** A copy of the project's records and lists that a run may change; files are shared, not copied. */
export function copyProjectTree<T>(value: T): T {
  if (Array.isArray(value)) return value.map((item: unknown) => copyProjectTree(item)) as T;
  if (isRecord(value))
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, copyProjectTree(item)])) as T;
  return value;
}
