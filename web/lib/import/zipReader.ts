// Reads zip archives through ranged reads: the end records (ZIP64 too) and the central directory
// are parsed here, and only the entries asked for are read and inflated, so a page never holds a
// whole archive. Every offset and size is checked against the archive before it is read.
import { failureText } from "@/lib/failureText";
import { withForwardSlashes } from "@/lib/paths";
import { inflateSync } from "fflate";
import { decodeEntryName } from "./entryNames";

/** Bytes that can be read at any offset: a file through the file service, or bytes in memory. */
export interface RandomAccessSource {
  readonly size: number;
  read(offset: number, length: number): Promise<Uint8Array>;
  /**
   * The decoded data of an entry by its name in "/" form, where something besides the page can
   * decode it: the native reader knows the methods the page cannot inflate. The native side
   * compares names in that form too, so a name stored with "\\" reaches the same entry.
   */
  decodeEntry?(name: string): Promise<Uint8Array>;
  /**
   * Only the lines of an entry, by its name in "/" form, that hold one of `keys`, each ending with
   * "\n", where something besides the page decodes the entry and picks them out.
   */
  entryLines?(name: string, keys: readonly string[]): Promise<Uint8Array>;
  /** The directory of the entry `name`, an archive itself, where the native reader lists it. */
  listInner?(name: string): Promise<InnerEntry[]>;
  /** The decoded data of the entry `name` of the inner archive `within`, decoded natively. */
  decodeInner?(within: string, name: string): Promise<Uint8Array>;
}

/** One entry of an archive inside the archive, its name in "/" form. */
export interface InnerEntry {
  name: string;
  size: number;
  folder: boolean;
}

export interface ZipEntry {
  /** The stored name, decoded as the native unpack names the file it writes. */
  name: string;
  /** The name with every "\" turned into "/": the form every rule and lookup uses. */
  path: string;
  isFolder: boolean;
  flags: number;
  method: number;
  crc32: number;
  compressedSize: number;
  size: number;
  localHeaderOffset: number;
}

/**
 * An archive's central directory, held compactly: an archive can name tens of thousands of
 * entries, and a page that holds an object, a map slot and a decoded name of each pays for it
 * in a heap that grows long before it is collected. Entries are made on demand (`entryAt`,
 * `findEntry`, `allEntries`).
 */
export interface ZipArchive {
  readonly source: RandomAccessSource;
  /** Every entry's `path`, in central-directory order. */
  readonly paths: readonly string[];
  /** The names that differ from their path (those holding a "\"), by index. */
  readonly storedNames: ReadonlyMap<number, string>;
  /** Per entry, in order: compressed size, size, local header offset, CRC-32. */
  readonly numbers: Float64Array;
  /** Per entry, in order: flags, method. */
  readonly kinds: Uint16Array;
  /** Entry indices ordered by path, and by index where a path repeats. */
  readonly byPath: Uint32Array;
}

export type ZipResult<T> = { ok: true; value: T } | { ok: false; error: string };

const END_SIGNATURE = 0x06054b50;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const ZIP64_END_SIGNATURE = 0x06064b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const END_SIZE = 22;
const ZIP64_LOCATOR_SIZE = 20;
const ZIP64_END_SIZE = 56;
const CENTRAL_SIZE = 46;
const LOCAL_SIZE = 30;
const MAX_COMMENT = 0xffff;
const FLAG_ENCRYPTED = 1;

/** What a page reads out of an archive is small (manifests, texts, icons); larger is refused. */
export const DEFAULT_ENTRY_LIMIT = 64 * 1024 * 1024;

const METHOD_NAMES: Record<number, string> = {
  1: "shrink",
  6: "implode",
  9: "deflate64",
  12: "bzip2",
  14: "lzma",
  93: "zstd",
  95: "xz",
  96: "jpeg",
  97: "wavpack",
  98: "ppmd",
  99: "aes",
};

export function methodName(method: number): string {
  return METHOD_NAMES[method] ?? `method ${method}`;
}

export function bytesSource(bytes: Uint8Array): RandomAccessSource {
  return {
    size: bytes.length,
    read: async (offset, length) => bytes.subarray(offset, offset + length),
  };
}

class ZipFault extends Error {}

const le16 = (b: Uint8Array, at: number) => b[at]! | (b[at + 1]! << 8);
const le32 = (b: Uint8Array, at: number) =>
  (b[at]! | (b[at + 1]! << 8) | (b[at + 2]! << 16) | (b[at + 3]! << 24)) >>> 0;

function le64(b: Uint8Array, at: number): number {
  const value = le32(b, at + 4) * 0x1_0000_0000 + le32(b, at);
  if (!Number.isSafeInteger(value)) throw new ZipFault("a ZIP64 size or offset is too large");
  return value;
}

async function readExact(source: RandomAccessSource, offset: number, length: number): Promise<Uint8Array> {
  if (offset < 0 || length < 0 || offset + length > source.size)
    throw new ZipFault("the archive is shorter than its records say");
  const bytes = await source.read(offset, length);
  if (bytes.length !== length) throw new ZipFault("the archive is shorter than its records say");
  return bytes;
}

interface DirectoryPlace {
  count: number;
  size: number;
  offset: number;
  limit: number;
}

// The end records, and for most archives the whole central directory, lie in the last 64 KiB:
// one ranged read of that tail answers them all, and only what lies before it is read again.
interface Tail {
  start: number;
  bytes: Uint8Array;
}

function readNear(
  source: RandomAccessSource,
  tail: Tail,
  offset: number,
  length: number,
): Promise<Uint8Array> | Uint8Array {
  if (offset >= tail.start && offset + length <= tail.start + tail.bytes.length) {
    return tail.bytes.subarray(offset - tail.start, offset - tail.start + length);
  }
  return readExact(source, offset, length);
}

async function findDirectory(source: RandomAccessSource): Promise<DirectoryPlace & { tail: Tail }> {
  if (source.size < END_SIZE) throw new ZipFault("the file is too short to be a zip archive");
  const tailSize = Math.min(source.size, END_SIZE + MAX_COMMENT);
  const tailStart = source.size - tailSize;
  const tail = await readExact(source, tailStart, tailSize);
  const near: Tail = { start: tailStart, bytes: tail };
  let endAt = -1;
  for (let at = tailSize - END_SIZE; at >= 0; at--) {
    if (le32(tail, at) === END_SIGNATURE && at + END_SIZE + le16(tail, at + 20) <= tailSize) {
      endAt = at;
      break;
    }
  }
  if (endAt < 0) throw new ZipFault("no end of central directory record");
  const endOffset = tailStart + endAt;
  const place: DirectoryPlace = {
    count: le16(tail, endAt + 10),
    size: le32(tail, endAt + 12),
    offset: le32(tail, endAt + 16),
    limit: endOffset,
  };
  if (endOffset >= ZIP64_LOCATOR_SIZE) {
    const locatorOffset = endOffset - ZIP64_LOCATOR_SIZE;
    const locator = await readNear(source, near, locatorOffset, ZIP64_LOCATOR_SIZE);
    if (le32(locator, 0) === ZIP64_LOCATOR_SIGNATURE) {
      const recordOffset = le64(locator, 8);
      if (recordOffset > locatorOffset || locatorOffset - recordOffset < ZIP64_END_SIZE) {
        throw new ZipFault("the ZIP64 end record lies outside the archive");
      }
      const record = await readNear(source, near, recordOffset, ZIP64_END_SIZE);
      if (le32(record, 0) !== ZIP64_END_SIGNATURE) throw new ZipFault("the ZIP64 end record is missing");
      place.count = le64(record, 32);
      place.size = le64(record, 40);
      place.offset = le64(record, 48);
      place.limit = recordOffset;
    }
  }
  if (place.offset > place.limit || place.size > place.limit - place.offset) {
    throw new ZipFault("the central directory lies outside the archive");
  }
  if (place.count > Math.floor(place.size / CENTRAL_SIZE))
    throw new ZipFault("the central directory is too small for its entry count");
  return { ...place, tail: near };
}

interface Sizes {
  compressedSize: number;
  size: number;
  localHeaderOffset: number;
}

// Each 8-byte value of the ZIP64 extra field is there only where the classic field is all ones,
// in the order uncompressed size, compressed size, header offset.
function applyZip64Extra(name: string, sizes: Sizes, extra: Uint8Array): void {
  const wantSize = sizes.size === 0xffffffff;
  const wantCompressed = sizes.compressedSize === 0xffffffff;
  const wantOffset = sizes.localHeaderOffset === 0xffffffff;
  for (let at = 0; at + 4 <= extra.length;) {
    const id = le16(extra, at);
    const length = le16(extra, at + 2);
    if (at + 4 + length > extra.length) break;
    if (id === 0x0001) {
      let used = at + 4;
      const take = () => {
        if (used + 8 > at + 4 + length) throw new ZipFault(`the ZIP64 extra field of ${name} is too short`);
        const value = le64(extra, used);
        used += 8;
        return value;
      };
      if (wantSize) sizes.size = take();
      if (wantCompressed) sizes.compressedSize = take();
      if (wantOffset) sizes.localHeaderOffset = take();
      return;
    }
    at += 4 + length;
  }
  throw new ZipFault(`the ZIP64 extra field of ${name} is missing`);
}

const FLAG_UTF8_NAME = 1 << 11;
const UNICODE_PATH_FIELD = 0x7075;
const strictUtf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

/**
 * The name a Unicode Path field (0x7075) gives an entry, or null: the native reader's rule, so
 * that both sides name the same file. Only version 1 is defined (a version byte, the CRC-32 of
 * the stored name, the name); the first such field decides, and it counts only while its CRC
 * matches the stored bytes, since a tool that renamed the entry may have left it behind.
 */
function unicodePathName(stored: Uint8Array, extra: Uint8Array): string | null {
  for (let at = 0; at + 4 <= extra.length;) {
    const id = le16(extra, at);
    const length = le16(extra, at + 2);
    if (at + 4 + length > extra.length) break;
    if (id === UNICODE_PATH_FIELD && length > 5 && extra[at + 4] === 1) {
      if (le32(extra, at + 5) !== crc32(stored)) return null;
      try {
        return strictUtf8.decode(extra.subarray(at + 9, at + 4 + length));
      } catch {
        return null;
      }
    }
    at += 4 + length;
  }
  return null;
}

const latin1 = new TextDecoder("latin1");

function isAscii(bytes: Uint8Array, from: number, to: number): boolean {
  for (let at = from; at < to; at++) if (bytes[at]! >= 0x80) return false;
  return true;
}

// Walks the records once for where their names lie, then cuts every plain-ASCII name (nearly
// all) out of one decoding of those names alone; only the others are decoded one by one.
function decodeNames(bytes: Uint8Array, count: number, nameAt: Int32Array, kinds: Uint16Array): string[] {
  const asciiStart = new Int32Array(count).fill(-1);
  let asciiLength = 0;
  for (let i = 0; i < count; i++) {
    if (!isAscii(bytes, nameAt[i * 2]!, nameAt[i * 2 + 1]!)) continue;
    asciiStart[i] = asciiLength;
    asciiLength += nameAt[i * 2 + 1]! - nameAt[i * 2]!;
  }
  const joined = new Uint8Array(asciiLength);
  for (let i = 0; i < count; i++) {
    if (asciiStart[i]! >= 0) joined.set(bytes.subarray(nameAt[i * 2]!, nameAt[i * 2 + 1]!), asciiStart[i]!);
  }
  const text = latin1.decode(joined);
  const names: string[] = [];
  for (let i = 0; i < count; i++) {
    const start = asciiStart[i]!;
    const length = nameAt[i * 2 + 1]! - nameAt[i * 2]!;
    names.push(
      start >= 0
        ? text.slice(start, start + length)
        : decodeEntryName(bytes.subarray(nameAt[i * 2]!, nameAt[i * 2 + 1]!), kinds[i * 2]!),
    );
  }
  return names;
}

/** Entry indices ordered by path, and by index where a path repeats: what `findEntry` searches. */
function orderByPath(paths: readonly string[]): Uint32Array {
  const byPath = new Uint32Array(paths.length);
  for (let i = 0; i < paths.length; i++) byPath[i] = i;
  return byPath.sort((a, b) => (paths[a]! < paths[b]! ? -1 : paths[a]! > paths[b]! ? 1 : a - b));
}

function parseDirectory(bytes: Uint8Array, count: number, source: RandomAccessSource): ZipArchive {
  // Where each record begins, and where its name and extra field end.
  const recordAt = new Int32Array(count);
  const nameAt = new Int32Array(count * 2);
  const extraEnd = new Int32Array(count);
  const kinds = new Uint16Array(count * 2);
  let at = 0;
  for (let i = 0; i < count; i++) {
    if (bytes.length - at < CENTRAL_SIZE || le32(bytes, at) !== CENTRAL_SIGNATURE) {
      throw new ZipFault("the central directory holds fewer records than it claims");
    }
    const nameLength = le16(bytes, at + 28);
    const extraLength = le16(bytes, at + 30);
    const commentLength = le16(bytes, at + 32);
    if (bytes.length - at - CENTRAL_SIZE < nameLength + extraLength + commentLength) {
      throw new ZipFault("a central directory record runs past the directory");
    }
    recordAt[i] = at;
    nameAt[i * 2] = at + CENTRAL_SIZE;
    nameAt[i * 2 + 1] = at + CENTRAL_SIZE + nameLength;
    extraEnd[i] = at + CENTRAL_SIZE + nameLength + extraLength;
    kinds[i * 2] = le16(bytes, at + 8);
    kinds[i * 2 + 1] = le16(bytes, at + 10);
    at += CENTRAL_SIZE + nameLength + extraLength + commentLength;
  }
  const paths = decodeNames(bytes, count, nameAt, kinds);
  for (let i = 0; i < count; i++) {
    if (kinds[i * 2]! & FLAG_UTF8_NAME || extraEnd[i] === nameAt[i * 2 + 1]) continue;
    const named = unicodePathName(
      bytes.subarray(nameAt[i * 2]!, nameAt[i * 2 + 1]!),
      bytes.subarray(nameAt[i * 2 + 1]!, extraEnd[i]!),
    );
    if (named !== null) paths[i] = named;
  }
  const storedNames = new Map<number, string>();
  const numbers = new Float64Array(count * 4);
  for (let i = 0; i < count; i++) {
    const name = paths[i]!;
    if (name.includes("\\")) {
      storedNames.set(i, name);
      paths[i] = name.replaceAll("\\", "/");
    }
    const header = recordAt[i]!;
    numbers[i * 4] = le32(bytes, header + 20);
    numbers[i * 4 + 1] = le32(bytes, header + 24);
    numbers[i * 4 + 2] = le32(bytes, header + 42);
    numbers[i * 4 + 3] = le32(bytes, header + 16);
    // A record object only for the few entries that need the ZIP64 field: one per entry would be
    // tens of thousands of objects for the page's heap to collect.
    if (numbers[i * 4] === 0xffffffff || numbers[i * 4 + 1] === 0xffffffff || numbers[i * 4 + 2] === 0xffffffff) {
      const sizes: Sizes = {
        compressedSize: numbers[i * 4]!,
        size: numbers[i * 4 + 1]!,
        localHeaderOffset: numbers[i * 4 + 2]!,
      };
      applyZip64Extra(name, sizes, bytes.subarray(nameAt[i * 2 + 1]!, extraEnd[i]!));
      numbers[i * 4] = sizes.compressedSize;
      numbers[i * 4 + 1] = sizes.size;
      numbers[i * 4 + 2] = sizes.localHeaderOffset;
    }
  }
  return { source, paths, storedNames, numbers, kinds, byPath: orderByPath(paths) };
}

/** The entry at `index` in central-directory order. */
export function entryAt(archive: ZipArchive, index: number): ZipEntry {
  const path = archive.paths[index]!;
  const name = archive.storedNames.get(index) ?? path;
  const n = archive.numbers;
  return {
    name,
    path,
    isFolder: path.endsWith("/"),
    flags: archive.kinds[index * 2]!,
    method: archive.kinds[index * 2 + 1]!,
    crc32: n[index * 4 + 3]!,
    compressedSize: n[index * 4]!,
    size: n[index * 4 + 1]!,
    localHeaderOffset: n[index * 4 + 2]!,
  };
}

/** Every entry, in central-directory order. */
export function allEntries(archive: ZipArchive): ZipEntry[] {
  return archive.paths.map((_, index) => entryAt(archive, index));
}

/** Reads the end records and the central directory; no entry data is read. */
export async function openZip(source: RandomAccessSource): Promise<ZipResult<ZipArchive>> {
  try {
    const place = await findDirectory(source);
    // One read for the whole directory (the file source splits only what one ranged read cannot
    // carry), parsed from that buffer, which is dropped once the entries are made.
    return {
      ok: true,
      value: parseDirectory(await readNear(source, place.tail, place.offset, place.size), place.count, source),
    };
  } catch (error) {
    return { ok: false, error: failureText(error) };
  }
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]!) & 0xff]! ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// Local names and extra fields are short: a read of the header, this much room and the data
// gets an entry in one round trip; a longer header costs a second read of the data alone.
const LOCAL_ROOM = 1024;

/** An entry's data as the archive stores it, before any decoding. */
export async function storedData(archive: ZipArchive, entry: ZipEntry): Promise<Uint8Array> {
  const source = archive.source;
  if (entry.localHeaderOffset + LOCAL_SIZE > source.size)
    throw new ZipFault("the archive is shorter than its records say");
  const wanted = Math.min(LOCAL_SIZE + LOCAL_ROOM + entry.compressedSize, source.size - entry.localHeaderOffset);
  const first = await readExact(source, entry.localHeaderOffset, wanted);
  if (le32(first, 0) !== LOCAL_SIGNATURE) throw new ZipFault(`the local header of ${entry.name} is missing`);
  const dataStart = LOCAL_SIZE + le16(first, 26) + le16(first, 28);
  if (dataStart + entry.compressedSize <= first.length)
    return first.subarray(dataStart, dataStart + entry.compressedSize);
  return readExact(source, entry.localHeaderOffset + dataStart, entry.compressedSize);
}

/** The methods the page decodes itself: stored and deflate. */
export function pageDecodes(method: number): boolean {
  return method === 0 || method === 8;
}

async function decode(archive: ZipArchive, entry: ZipEntry): Promise<Uint8Array> {
  if (!pageDecodes(entry.method)) return archive.source.decodeEntry!(entry.path);
  const data = await storedData(archive, entry);
  if (entry.method === 0) return data;
  // One byte of room past the declared size shows an entry that inflates to more than it says.
  return inflateSync(data, { out: new Uint8Array(entry.size + 1) });
}

/** The decompressed bytes of one entry, checked against its declared size and CRC-32. */
export async function readEntry(
  archive: ZipArchive,
  entry: ZipEntry,
  limit = DEFAULT_ENTRY_LIMIT,
): Promise<ZipResult<Uint8Array>> {
  try {
    if (entry.flags & FLAG_ENCRYPTED) throw new ZipFault(`cannot read ${entry.name}: the entry is encrypted`);
    if (!pageDecodes(entry.method) && !archive.source.decodeEntry) {
      throw new ZipFault(
        `cannot read ${entry.name}: the compression method ${methodName(entry.method)} is not supported`,
      );
    }
    if (entry.size > limit) throw new ZipFault(`cannot read ${entry.name}: ${entry.size} bytes is more than ${limit}`);
    let bytes: Uint8Array;
    try {
      bytes = await decode(archive, entry);
    } catch (error) {
      if (error instanceof ZipFault) throw error;
      throw new ZipFault(`cannot read ${entry.name}: ${failureText(error)}`);
    }
    if (bytes.length !== entry.size)
      throw new ZipFault(`cannot read ${entry.name}: its size differs from the directory's`);
    if (crc32(bytes) !== entry.crc32) throw new ZipFault(`cannot read ${entry.name}: the CRC-32 check failed`);
    return { ok: true, value: bytes };
  } catch (error) {
    return { ok: false, error: failureText(error) };
  }
}

/** The entry of `path`; where a path repeats, the later entry, as unpacking leaves it. */
export function findEntry(archive: ZipArchive, path: string): ZipEntry | undefined {
  const wanted = withForwardSlashes(path);
  const { byPath, paths } = archive;
  // The last index whose path is not past the wanted one.
  let low = 0;
  let high = byPath.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (paths[byPath[middle]!]! <= wanted) low = middle + 1;
    else high = middle;
  }
  const index = low > 0 ? byPath[low - 1]! : -1;
  return index >= 0 && paths[index] === wanted ? entryAt(archive, index) : undefined;
}

/**
 * An archive that knows only `entries` of the directory: what the page still reads once an
 * analysis has walked every name elsewhere, without holding every name again.
 */
export function archiveOfEntries(source: RandomAccessSource, entries: readonly ZipEntry[]): ZipArchive {
  const count = entries.length;
  const paths: string[] = [];
  const storedNames = new Map<number, string>();
  const numbers = new Float64Array(count * 4);
  const kinds = new Uint16Array(count * 2);
  entries.forEach((entry, i) => {
    paths.push(entry.path);
    if (entry.name !== entry.path) storedNames.set(i, entry.name);
    numbers.set([entry.compressedSize, entry.size, entry.localHeaderOffset, entry.crc32], i * 4);
    kinds.set([entry.flags, entry.method], i * 2);
  });
  return { source, paths, storedNames, numbers, kinds, byPath: orderByPath(paths) };
}
