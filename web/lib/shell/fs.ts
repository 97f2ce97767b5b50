// The file-system service as the pages use it. Paths are absolute; the native side refuses any
// path outside the permission scopes with an error text.
import { invoke } from "./bridge";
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

/** The most a decoded archive entry may hold; the native side refuses a larger one. */
export const ARCHIVE_ENTRY_LIMIT = 8 * 1024 * 1024;

/**
 * The decoded data of one entry of the zip archive at `path`, by its name in the directory:
 * the native reader decodes every method the native unpack does, and only the entry comes back.
 */
export async function readArchiveEntry(path: string, entry: string): Promise<Uint8Array> {
  return asBytes(await invoke<ArrayBuffer | Uint8Array | number[]>(FS.readFile, { path, entry }));
}

/**
 * Only the lines of an archive entry (split at each "\n") that hold one of `keys`, each ending
 * with "\n": what a page needs of a large text entry, decoded and picked out natively.
 */
export async function readArchiveEntryLines(path: string, entry: string, keys: readonly string[]): Promise<Uint8Array> {
  return asBytes(await invoke<ArrayBuffer | Uint8Array | number[]>(FS.readFile, { path, entry, linesContaining: [...keys] }));
}

export const readTextFile = (path: string) => invoke<string>(FS.readTextFile, { path });

export const writeFile = (path: string, data: Uint8Array | ArrayBuffer, options: { append?: boolean; create?: boolean } = {}) =>
  invoke<null>(FS.writeFile, { path, options }, data).then(() => undefined);

export const writeTextFile = (path: string, data: string, options: { append?: boolean; create?: boolean } = {}) =>
  invoke<null>(FS.writeTextFile, { path, options }, new TextEncoder().encode(data)).then(() => undefined);

export const create = (path: string) => invoke<null>(FS.create, { path }).then(() => undefined);

export const remove = (path: string, options: { recursive?: boolean } = {}) =>
  invoke<null>(FS.remove, { path, options }).then(() => undefined);

export const rename = (oldPath: string, newPath: string) =>
  invoke<null>(FS.rename, { oldPath, newPath }).then(() => undefined);

export const readDir = (path: string) => invoke<DirEntry[]>(FS.readDir, { path });

export const stat = (path: string) => invoke<FileInfo>(FS.stat, { path });

export const copyFile = (fromPath: string, toPath: string) =>
  invoke<null>(FS.copyFile, { fromPath, toPath }).then(() => undefined);
