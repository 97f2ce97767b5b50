// The names an import analysis walks: taken from an archive's directory or a folder listing,
// without macOS metadata, checked to stay inside the project, and sorted so that what the
// analysis finds depends on the names alone, never on the order a tool stored them in.
import { isInside, withForwardSlashes } from "@/lib/paths";

/** Entries marked as macOS metadata; the native unpack and copy leave them out the same way. */
export const SKIP_MARKERS = ["__MACOSX/", "/._", ".DS_Store"] as const;

export function isSkipped(name: string): boolean {
  for (const marker of SKIP_MARKERS) if (name.includes(marker)) return true;
  return false;
}

/**
 * Where a folder marker such as "Content/" begins as a whole folder name: at the start of the
 * name or right after a "/". "MyContent/" holds no "Content/" folder. -1 when there is none.
 */
export function folderAt(name: string, marker: string, from = 0): number {
  for (let at = name.indexOf(marker, from); at >= 0; at = name.indexOf(marker, at + 1)) {
    if (at === 0 || name[at - 1] === "/") return at;
  }
  return -1;
}

export const hasFolder = (name: string, marker: string) => folderAt(name, marker) >= 0;

/** The text after the marker folder, up to the next "/". */
export function folderAfter(name: string, marker: string): string {
  const at = folderAt(name, marker);
  if (at < 0) return "";
  const rest = name.slice(at + marker.length);
  const slash = rest.indexOf("/");
  return slash < 0 ? rest : rest.slice(0, slash);
}

export function parentPath(name: string): string {
  const slash = name.replaceAll("\\", "/").lastIndexOf("/");
  return slash < 0 ? "" : name.slice(0, slash);
}

export function lastSegment(path: string): string {
  const normal = path.replaceAll("\\", "/");
  return normal.slice(normal.lastIndexOf("/") + 1);
}

/** Bytewise (UTF-16 code unit) order, the same on every machine and in every locale. */
export const bytewise = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// Compared by character code: every name of an archive passes here, and a regular expression's
// test costs the page's heap an allocation per call.
function hasDriveLetter(name: string): boolean {
  const letter = name.charCodeAt(0) | 0x20;
  return name.charCodeAt(1) === 0x3a && letter >= 0x61 && letter <= 0x7a;
}

/** A name that would land outside the folder it is unpacked or copied into. */
export function climbsOut(name: string): boolean {
  const normal = withForwardSlashes(name);
  if (normal.startsWith("/") || hasDriveLetter(normal) || normal.includes("\0")) return true;
  // Checked without splitting: an archive's every name passes here, and most hold no "..".
  for (let at = normal.indexOf(".."); at >= 0; at = normal.indexOf("..", at + 1)) {
    const end = at + 2;
    if ((at === 0 || normal[at - 1] === "/") && (end === normal.length || normal[end] === "/")) return true;
  }
  return false;
}

/**
 * The longest name (in UTF-8 bytes) a file system takes for one folder or file, and the longest
 * entry path we take: the project's own folder comes before it, and the whole must stay within
 * what the system's calls accept (4,096 bytes) when it is unpacked and packaged again.
 */
export const SEGMENT_BYTE_LIMIT = 255;
export const ENTRY_PATH_BYTE_LIMIT = 3072;

const utf8 = new TextEncoder();

/** A name the unpack could not write or the packer could not walk. */
export function tooLongForDisk(name: string): boolean {
  // Every character takes at most three bytes (four for a pair of two UTF-16 units): a name
  // that short cannot be too long, and most names are, so they are never encoded.
  if (name.length * 3 <= SEGMENT_BYTE_LIMIT) return false;
  if (utf8.encode(name).length > ENTRY_PATH_BYTE_LIMIT) return true;
  for (const segment of name.split("/")) {
    if (segment.length * 3 > SEGMENT_BYTE_LIMIT && utf8.encode(segment).length > SEGMENT_BYTE_LIMIT) return true;
  }
  return false;
}

export type EntryList =
  | { ok: true; names: string[] }
  | { ok: false; badEntry: string; problem: "unsafeEntry" | "longEntry" }
  | { ok: false; badEntry: string; otherEntry: string; problem: "sameTarget" };

// Whether `candidate` sorts before `folder` + "/", without making that name: every file of an
// archive is looked up this way.
function before(candidate: string, folder: string): boolean {
  if (!candidate.startsWith(folder)) return candidate < folder;
  return candidate.length === folder.length || candidate.charCodeAt(folder.length) < 0x2f;
}

/**
 * Two names of a sorted list that the unpack would write to one place, one over the other: one
 * name twice (a Unicode Path field can repeat another entry's name), or a file where another
 * name needs a folder. Folder names ("a/") may repeat: they make one folder.
 */
export function sameTargetIn(sorted: readonly string[]): { first: string; second: string } | null {
  for (let i = 0; i < sorted.length; i++) {
    const name = sorted[i]!;
    if (name.endsWith("/")) continue;
    if (sorted[i + 1] === name) return { first: name, second: name };
    // The names under "name/" follow one another in the sorted list, from the first not before it.
    let low = i + 1;
    let high = sorted.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (before(sorted[middle]!, name)) low = middle + 1;
      else high = middle;
    }
    const under = sorted[low];
    if (under !== undefined && under.startsWith(name) && under.charCodeAt(name.length) === 0x2f)
      return { first: name, second: under };
  }
  return null;
}

/**
 * The analysis' names, sorted; refused when any name would climb out of the project, or could not
 * be written to disk, naming the first such name in that order, or when two would be written to
 * one place, naming both.
 */
export function makeEntryList(names: Iterable<string>): EntryList {
  // One pass and one array: an archive can hold tens of thousands of names, and every copy of
  // the list is garbage the page's heap grows by before it is collected.
  const kept: string[] = [];
  for (const name of names) {
    const normal = withForwardSlashes(name);
    if (!isSkipped(normal)) kept.push(normal);
  }
  kept.sort(bytewise);
  const bad = kept.find(climbsOut);
  if (bad !== undefined) return { ok: false, badEntry: bad, problem: "unsafeEntry" };
  const long = kept.find(tooLongForDisk);
  if (long !== undefined) return { ok: false, badEntry: long, problem: "longEntry" };
  const same = sameTargetIn(kept);
  return same
    ? { ok: false, badEntry: same.first, otherEntry: same.second, problem: "sameTarget" }
    : { ok: true, names: kept };
}

/** The archive's file name without its last extension, or the folder's own name. */
export function defaultPackName(path: string, isFolder: boolean): string {
  const name = lastSegment(path.replaceAll("\\", "/").replace(/\/+$/, ""));
  if (isFolder) return name;
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(0, dot);
}

export interface ListedEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  /** For a link: where it leads, resolved; null or absent when that is not known. */
  target?: string | null;
}

/**
 * Every entry below a folder, named by its "/"-separated path relative to the folder. Linked
 * folders are listed but not entered: a link may lead back up the tree or out of the pick.
 */
export async function readDirRecursive(
  folder: string,
  readDir: (path: string) => Promise<ListedEntry[]>,
  relative = "",
): Promise<ListedEntry[]> {
  const listed: ListedEntry[] = [];
  for (const entry of await readDir(relative ? `${folder}/${relative}` : folder)) {
    const name = relative ? `${relative}/${entry.name}` : entry.name;
    listed.push({ ...entry, name });
    if (entry.isDirectory && !entry.isSymlink) listed.push(...(await readDirRecursive(folder, readDir, name)));
  }
  return listed;
}

const insideFolder = (path: string, folder: string) => isInside(withForwardSlashes(path), withForwardSlashes(folder));

/**
 * The files of a folder listing that an analysis may read. A link is kept only when it leads to
 * a file inside the picked folder: one that leads out of it (to a creator's downloads, say) must
 * never be read into the project, as the copy leaves it out too. A link whose end is not known
 * is left out.
 */
export const folderNames = (listing: ListedEntry[], folder: string) =>
  listing
    .filter(
      (entry) =>
        !entry.isDirectory &&
        (!entry.isSymlink || (typeof entry.target === "string" && insideFolder(entry.target, folder))),
    )
    .map((entry) => entry.name);
