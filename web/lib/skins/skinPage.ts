// Rules of the skin-pack page that need no React and no store: which picked files become skins and
// under which names, the form's checks, the free-skin limit, moving a skin in the list with its
// translations, and which page keys act.
import { validVersion } from "@/lib/manifests/versions";
import { safeUniqueFileName, uniqueSkinName } from "@/lib/project/editing";
import type { SkinRecord, TextRecord, Version } from "@/lib/project/model";
import { ALEX_SKIN, STEVE_SKIN } from "./defaultSkins";

/** The types the file input offers; a pick holding anything else is refused whole. */
export const SKIN_INPUT_TYPES = ["image/png", "image/jpeg", "image/jpg"] as const;
export const SKIN_INPUT_ACCEPT = SKIN_INPUT_TYPES.join(", ");

export const MAX_FREE_SKINS = 2;

/** Rows are this tall, so a skin's index gives the list offset that shows it. */
export const SKIN_ROW_HEIGHT = 40;

export type SkinSize = "64x64" | "128x128";

export function isDefaultSkin(skin: Pick<SkinRecord, "url_blob_path">): boolean {
  return skin.url_blob_path === STEVE_SKIN.url_blob_path || skin.url_blob_path === ALEX_SKIN.url_blob_path;
}

/**
 * What tells a skin from the others of its list, packaged or not (a skin gets its `file_path` from
 * packaging): its image's address, else its file's name, else its name.
 */
export function skinKey(skin: Partial<Pick<SkinRecord, "url_blob_path" | "file_name" | "name">>): string {
  return [skin.url_blob_path, skin.file_name, skin.name].find((text) => typeof text === "string" && text !== "") ?? "";
}

/** "custom_Red_Knight.png" is shown as "Red Knight". */
export function skinNameFromFile(fileName: string): string {
  return fileName
    .replace(/custom_|customSlim_/g, "")
    .replace(/_/g, " ")
    .replace(/\.png/g, "");
}

interface PickedFile {
  name: string;
  type: string;
}

export type PickSorting<F extends PickedFile> = { ok: false } | { ok: true; importable: F[]; skipped: F[] };

/**
 * A pick with a file of a type the input does not offer is refused whole. Of the rest only files
 * whose extension is exactly "png" are skins; the others are skipped (and the page says so).
 */
export function sortPickedFiles<F extends PickedFile>(files: readonly F[]): PickSorting<F> {
  if (files.some((file) => !(SKIN_INPUT_TYPES as readonly string[]).includes(file.type))) return { ok: false };
  const importable: F[] = [];
  const skipped: F[] = [];
  for (const file of files)
    (file.name.slice(file.name.lastIndexOf(".") + 1) === "png" && file.name.includes(".") ? importable : skipped).push(
      file,
    );
  return { ok: true, importable, skipped };
}

export type SizeVerdict = { ok: true; resolution: SkinSize } | { ok: false; correctSize: SkinSize };

/** A skin must be 64 or 128 pixels square and match the pack; the first skin fixes the pack's size. */
export function judgeSkinSize(width: number, height: number, packResolution: SkinSize | null): SizeVerdict {
  const own: SkinSize | null =
    width === 64 && height === 64 ? "64x64" : width === 128 && height === 128 ? "128x128" : null;
  if (!own) return { ok: false, correctSize: "64x64" };
  const resolution = packResolution ?? own;
  return own === resolution ? { ok: true, resolution } : { ok: false, correctSize: resolution };
}

/**
 * The name and file of a new skin: the name gives a key no other skin has, and the file name stays
 * in the skin folder and is not one already used, because the file path is also the skin's identity
 * in the list and in a delete.
 */
export function newSkinNames(
  fileName: string,
  others: readonly Pick<SkinRecord, "name" | "file_name">[],
): { name: string; file_name: string } {
  const name = uniqueSkinName(skinNameFromFile(fileName), others);
  const file_name = safeUniqueFileName(
    `${name}.png`,
    others.map((skin) => skin.file_name),
    "skin",
  );
  return { name, file_name };
}

/** One translation per new skin, in every language. */
export function withNewTranslations(texts: readonly TextRecord[], names: readonly string[]): TextRecord[] {
  const entries = names.map((name) => ({ key: name.replace(/[^A-Za-z0-9_.-]/g, ""), value: name }));
  return texts.map((text) => ({ ...text, translations: [...text.translations, ...entries] }));
}

/**
 * The list with one skin moved from `from` to `to`, and every text record that holds a translation
 * for each skin moved the same way; records with fewer translations are left as they are.
 */
export function moveSkin(
  list: readonly SkinRecord[],
  texts: readonly TextRecord[],
  from: number,
  to: number,
): { skinList: SkinRecord[]; texts: TextRecord[] } {
  const inRange = (index: number) => Number.isInteger(index) && index >= 0 && index < list.length;
  if (from === to || !inRange(from) || !inRange(to)) return { skinList: [...list], texts: [...texts] };
  const move = <T>(items: readonly T[]) => {
    const copy = [...items];
    const [moved] = copy.splice(from, 1);
    copy.splice(to, 0, moved!);
    return copy;
  };
  return {
    skinList: move(list),
    texts: texts.map((text) =>
      text.translations.length >= list.length ? { ...text, translations: move(text.translations) } : text,
    ),
  };
}

/** A third free skin is refused; a skin that is already free does not count against itself. */
export function freeSkinRefused(
  list: readonly Pick<SkinRecord, "url_blob_path" | "file_name" | "name" | "price">[],
  skin: Pick<SkinRecord, "url_blob_path" | "file_name" | "name">,
  price: "paid" | "free",
): boolean {
  if (price !== "free") return false;
  const own = skinKey(skin);
  return list.filter((entry) => entry.price === "free" && skinKey(entry) !== own).length >= MAX_FREE_SKINS;
}

/** The skin shown after the one at `index` went: the one now there, else the last, else the default. */
export function skinAfterDelete(list: readonly SkinRecord[], index: number): SkinRecord {
  if (list.length === 0) return { ...STEVE_SKIN };
  return list[Math.min(Math.max(index, 0), list.length - 1)]!;
}

/** Lists up to this long are drawn whole; longer ones only around what the view shows. */
export const WHOLE_LIST_ROWS = 200;
/** Rows made beyond each edge of the view, so that scrolling shows rows already drawn. */
const ROWS_BEYOND_VIEW = 30;

/**
 * The rows [start, end) of a list to draw, scrolled `top` pixels with a view `height` pixels
 * high: all of a short list; else those in view and some beyond, stretched to the row being
 * dragged (index, -1 for none) so that the drag keeps its row while the list scrolls.
 */
export function shownRows(count: number, top: number, height: number, dragged = -1): { start: number; end: number } {
  if (count <= WHOLE_LIST_ROWS) return { start: 0, end: count };
  // Before the list is measured (or where nothing is laid out) the view is taken as a window's height.
  const seen = height > 0 ? height : 1200;
  let start = Math.max(0, Math.floor(top / SKIN_ROW_HEIGHT) - ROWS_BEYOND_VIEW);
  let end = Math.min(count, Math.ceil((top + seen) / SKIN_ROW_HEIGHT) + ROWS_BEYOND_VIEW);
  if (start >= count) start = Math.max(0, count - 1);
  if (end <= start) end = Math.min(count, start + 1);
  if (dragged >= 0 && dragged < count) {
    start = Math.min(start, dragged);
    end = Math.max(end, dragged + 1);
  }
  return { start, end };
}

/** The rows [start, end) a list scrolled `top` pixels shows in a view `height` pixels high. */
export function rowsInView(count: number, top: number, height: number): { start: number; end: number } {
  const start = Math.min(count, Math.max(0, Math.floor(top / SKIN_ROW_HEIGHT)));
  return { start, end: Math.min(count, Math.max(start, Math.ceil((top + Math.max(height, 0)) / SKIN_ROW_HEIGHT))) };
}

/** The offset that brings the skin's row into view, no further than the list can scroll. */
export function listScrollOffset(index: number, scrollHeight: number, clientHeight: number): number {
  return Math.max(0, Math.min(index * SKIN_ROW_HEIGHT, scrollHeight - clientHeight));
}

export const SKIN_NAME_PATTERN = /^[a-zA-Z0-9]+( [a-zA-Z0-9]+)* *$/;
const VERSION_PATTERN = /^\d+\.\d+\.\d+$/;

export function skinNameError(name: string): string | undefined {
  if (name === "") return "pack.errors.nameRequired";
  if (!SKIN_NAME_PATTERN.test(name)) return "pack.errors.skinNameInvalid";
  return undefined;
}

export function packNameError(name: string): string | undefined {
  return name.length < 3 || name.length > 30 ? "pack.errors.packNameInvalid" : undefined;
}

export function versionError(version: string): string | undefined {
  if (version.trim() === "") return "pack.errors.versionRequired";
  if (!VERSION_PATTERN.test(version)) return "pack.errors.versionInvalid";
  return undefined;
}

/** The field's text of a held version: digits, "." and "," only, "," read as "."; "1.0.0" when empty. */
export function versionText(version: unknown): string {
  const text = (Array.isArray(version) ? version.join(".") : String(version ?? ""))
    .replace(/[^0-9.,]/g, "")
    .replace(/,/g, ".");
  return text === "" ? "1.0.0" : text;
}

/**
 * The version a typed text stands for, or null when one of its parts is not a number ("1..0",
 * "1.0."): the manifest then keeps its last valid version instead of holding NaN.
 */
export function parsePackVersion(text: string): Version | null {
  return validVersion(text) ?? null;
}

export type PageKeyAction = "toggleRename" | "previous" | "next";

export interface PageKeyContext {
  key: string;
  /** A drag of a row is running (the keyboard sensor moves rows with the arrows then). */
  dragging: boolean;
  /** Focus is in an input, a text area or an editable element. */
  inTextField: boolean;
  dialogOpen: boolean;
  renaming: boolean;
}

/** What a key pressed on the page does; the rename field handles its own Enter. */
export function pageKeyAction(context: PageKeyContext): PageKeyAction | null {
  if (context.dragging || context.inTextField || context.dialogOpen) return null;
  if (context.key === "Enter") return "toggleRename";
  if (context.renaming) return null;
  if (context.key === "ArrowUp") return "previous";
  if (context.key === "ArrowDown") return "next";
  return null;
}

/** The index shown after Up or Down: nothing beyond the ends; from a default skin Down shows the first. */
export function steppedIndex(current: number, length: number, action: "previous" | "next"): number | null {
  if (length === 0) return null;
  if (current === -1) return action === "next" ? 0 : null;
  const next = action === "next" ? current + 1 : current - 1;
  return next < 0 || next >= length ? null : next;
}
