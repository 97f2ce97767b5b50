// The file-system service as the pages use it. Paths are absolute; the native side refuses any
// path outside the permission scopes with an error text.
import { invoke, ShellError } from "./bridge";
import { FS } from "./names";

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  /** For a link: the path it leads to, resolved to the end; null when it leads nowhere. */
  target?: string | null;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null;
}

export const exists = (path: string) => invoke<boolean>(FS.exists, { path });

export const mkdir = (path: string, options: { recursive?: boolean } = {}) =>
  invoke<null>(FS.mkdir, { path, options }).then(() => undefined);

function asBytes(answer: ArrayBuffer | Uint8Array | number[]): Uint8Array {
  // Tested by tag, not instanceof: the buffer may come from another realm than the page's.
  if (Object.prototype.toString.call(answer) === "[object ArrayBuffer]") return new Uint8Array(answer as ArrayBuffer);
  if (ArrayBuffer.isView(answer)) return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  return Uint8Array.from(answer as number[]);
}

export async function readFile(path: string): Promise<Uint8Array> {
  return asBytes(await invoke<ArrayBuffer | Uint8Array | number[]>(FS.readFile, { path }));
}

/** The most bytes one ranged read answers; the native side refuses a longer range. */
export const READ_RANGE_LIMIT = 16 * 1024 * 1024;

/**
 * Up to `length` bytes of a file from `offset`: fewer where the file ends first, none past its
 * end. `length` may not exceed READ_RANGE_LIMIT.
 */
export async function readFileRange(path: string, offset: number, length: number): Promise<Uint8Array> {
  return asBytes(await invoke<ArrayBuffer | Uint8Array | number[]>(FS.readFile, { path, offset, length }));
}

/** One file of a many-file read: its bytes, or the native text of why it could not be read. */
export type FileRead = { ok: true; bytes: Uint8Array } | { ok: false; error: string };

/**
 * Calls in flight, and the paths one call may carry: the native side reads each call's files on
 * a thread of its own, so the list is split over a few calls at once, and each call's cost on the
 * window's thread is paid a few times, not once per file. Answers of at most 1,024 files come
 * early enough for the page to work on them while the rest are read.
 */
const CALLS_IN_FLIGHT = 4;
const MOST_PATHS_PER_CALL = 1024;

/** The records of one many-file answer: a u32 kind (0 bytes, 1 failure text), a u32 length, the bytes. */
function fileReadsOf(answer: Uint8Array): FileRead[] {
  const view = new DataView(answer.buffer, answer.byteOffset, answer.byteLength);
  const reads: FileRead[] = [];
  const text = new TextDecoder();
  for (let at = 0; at + 8 <= answer.length;) {
    const kind = view.getUint32(at, true);
    const length = view.getUint32(at + 4, true);
    const bytes = answer.subarray(at + 8, at + 8 + length);
    if (bytes.length !== length) throw new ShellError("a many-file read answered a cut record");
    reads.push(kind === 0 ? { ok: true, bytes } : { ok: false, error: text.decode(bytes) });
    at += 8 + length;
  }
  return reads;
}

/**
 * Many whole files, one answer each in the order given, in a few calls in place of one per file:
 * a pack of thousands of small files (the skins) pays the channel's cost per call only a few times.
 * `arrived` is handed each call's answers as they come, with the index of the first, in any
 * order; a call that fails rejects the whole read, after some answers may have been handed on.
 */
export async function readFiles(
  paths: readonly string[],
  arrived?: (first: number, reads: readonly FileRead[]) => void,
): Promise<FileRead[]> {
  const reads = new Array<FileRead>(paths.length);
  const perCall = Math.min(MOST_PATHS_PER_CALL, Math.max(1, Math.ceil(paths.length / CALLS_IN_FLIGHT)));
  let next = 0;
  const caller = async () => {
    while (next < paths.length) {
      const end = Math.min(paths.length, next + perCall);
      let from = next;
      next = end;
      while (from < end) {
        const asked = paths.slice(from, end);
        const answered = fileReadsOf(
          asBytes(await invoke<ArrayBuffer | Uint8Array | number[]>(FS.readFile, { paths: asked })),
        );
        // The native side answers at least one file per call; none would ask the same again forever.
        if (answered.length === 0 || answered.length > asked.length)
          throw new ShellError("a many-file read answered no file or too many");
        arrived?.(from, answered);
        for (const read of answered) reads[from++] = read;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(CALLS_IN_FLIGHT, Math.ceil(paths.length / perCall)) }, caller));
  return reads;
}

/** The most a decoded archive entry may hold; the native side refuses a larger one. */
export const ARCHIVE_ENTRY_LIMIT = 8 * 1024 * 1024;

/**
 * The decoded data of one entry of the zip archive at `path`, by its name in the directory:
 * the native reader decodes every method the native unpack does, and only the entry comes back.
 * With `within`, the entry is one of the archive `within` names inside that archive.
 */
export async function readArchiveEntry(path: string, entry: string, within?: string): Promise<Uint8Array> {
  const args = within === undefined ? { path, entry } : { path, within, entry };
  return asBytes(await invoke<ArrayBuffer | Uint8Array | number[]>(FS.readFile, args));
}

/**
 * Only the lines of an archive entry (split at each "\n") that hold one of `keys`, each ending
 * with "\n": what a page needs of a large text entry, decoded and picked out natively.
 */
export async function readArchiveEntryLines(
  path: string,
  entry: string,
  keys: readonly string[],
  within?: string,
): Promise<Uint8Array> {
  const args = { path, entry, linesContaining: [...keys], ...(within !== undefined && { within }) };
  return asBytes(await invoke<ArrayBuffer | Uint8Array | number[]>(FS.readFile, args));
}

/** One entry of an archive inside an archive, its name in "/" form. */
export interface InnerEntry {
  name: string;
  size: number;
  folder: boolean;
}

/**
 * The directory of the archive that is the entry `entry` of the archive at `path` (an ".mcpack"
 * inside an ".mcaddon"), in its order: the inner archive is read natively and never crosses over.
 * macOS markers are kept; names carry the native reader's decoding.
 */
export async function listInnerArchive(path: string, entry: string): Promise<InnerEntry[]> {
  const bytes = asBytes(await invoke<ArrayBuffer | Uint8Array | number[]>(FS.readFile, { path, entry, list: true }));
  const listed: unknown = JSON.parse(new TextDecoder().decode(bytes));
  const sound = (item: unknown): item is InnerEntry => {
    const entry = item as Partial<InnerEntry> | null;
    return (
      typeof entry === "object" &&
      entry !== null &&
      typeof entry.name === "string" &&
      typeof entry.size === "number" &&
      typeof entry.folder === "boolean"
    );
  };
  if (!Array.isArray(listed) || !listed.every(sound))
    throw new ShellError("an inner archive's list is not a list of entries");
  return listed.map(({ name, size, folder }) => ({ name, size, folder }));
}

export const readTextFile = (path: string) => invoke<string>(FS.readTextFile, { path });

export const writeFile = (
  path: string,
  data: Uint8Array | ArrayBuffer,
  options: { append?: boolean; create?: boolean } = {},
) => invoke<null>(FS.writeFile, { path, options }, data).then(() => undefined);

export const writeTextFile = (path: string, data: string, options: { append?: boolean; create?: boolean } = {}) =>
  invoke<null>(FS.writeTextFile, { path, options }, new TextEncoder().encode(data)).then(() => undefined);

/**
 * Puts `data` in place as the whole file at `path` or not at all, in one call: the native side
 * writes a hidden temporary file beside it and renames that over the old one, and on a failure
 * removes it, leaving the old file as it was.
 */
export const writeFileAtomically = (path: string, data: Uint8Array) =>
  invoke<null>(FS.writeFileAtomically, { path }, data).then(() => undefined);

export const create = (path: string) => invoke<null>(FS.create, { path }).then(() => undefined);

export const remove = (path: string, options: { recursive?: boolean } = {}) =>
  invoke<null>(FS.remove, { path, options }).then(() => undefined);

export const rename = (oldPath: string, newPath: string) =>
  invoke<null>(FS.rename, { oldPath, newPath }).then(() => undefined);

/**
 * What a tree move did: how many entries it put in place, whether `from` became `to` whole, and
 * how many replaced entries it put into the displaced folder (which exists only when some were).
 */
export interface TreeMoved {
  placed: number;
  whole: boolean;
  displaced: number;
}

/**
 * Moves everything below the folder `from` into the folder `to` in one native call, by renames:
 * a file takes the place of the one there, folders meet, and a folder and a file of one name are
 * exchanged in one step, so each file is at its place, old or new, at every moment. `from` is
 * gone once it answers. The entries it replaces go into the new folder `displaced`, when given,
 * for the caller to remove: replacing then costs a rename, not the freeing of the old files' data.
 * All must lie in one project's folder; links are never followed or moved. A failure leaves what
 * was moved in place and the rest below `from`: the same call finishes it.
 */
export const moveTree = (from: string, to: string, displaced?: string) =>
  invoke<TreeMoved>(FS.moveTree, displaced === undefined ? { from, to } : { from, to, displaced });

export const readDir = (path: string) => invoke<DirEntry[]>(FS.readDir, { path });

export const stat = (path: string) => invoke<FileInfo>(FS.stat, { path });

/** As `stat`, of the name itself: a link is described as the link, not where it leads. */
export const lstat = (path: string) => invoke<FileInfo>(FS.lstat, { path });

export const copyFile = (fromPath: string, toPath: string) =>
  invoke<null>(FS.copyFile, { fromPath, toPath }).then(() => undefined);
