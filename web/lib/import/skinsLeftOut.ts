// What the creator is told about the skins of an imported pack whose files could not be loaded:
// the first one by name with its cause, and how many more the log names. The cause is told in
// the pack's terms: which file of the pack is missing, never where the project keeps it.

/** A skin file that was not loaded, the read's text of why, and the skin's name where it has one. */
export interface SkinLeftOut {
  file: string;
  error: string;
  name?: string;
}

export interface SkinsLeftOutMessage {
  key: string;
  values: Record<string, string>;
  /** Said after the first one's message when more were left out. */
  more?: { key: string; values: Record<string, string> };
}

// The many-file read refuses a file larger than one answer may carry in these words.
const TOO_LARGE = /(\d+) bytes is more than (\d+)/;
const MISSING = "No such file or directory";

/**
 * The cause of a failed read of the file at `path`: the read names the file-system call and the
 * path on disk before it, which tell the creator nothing.
 */
export function readCause(error: string, path: string): string {
  const at = error.indexOf(` ${path}: `);
  return error.startsWith("failed to ") && at >= 0 ? error.slice(at + path.length + 3) : error;
}

const mebibytes = (bytes: string) => (Number(bytes) / (1024 * 1024)).toFixed(1);

function messageOf(skin: SkinLeftOut): Omit<SkinsLeftOutMessage, "more"> {
  const tooLarge = TOO_LARGE.exec(skin.error);
  if (tooLarge)
    return {
      key: "pack.errors.import.skinTooLarge",
      values: { name: skin.file, size: mebibytes(tooLarge[1]!), limit: mebibytes(tooLarge[2]!) },
    };
  if (skin.error === MISSING)
    return { key: "pack.errors.import.skinMissing", values: { name: skin.name || skin.file, file: skin.file } };
  return { key: "pack.errors.import.skinUnreadable", values: { name: skin.file, reason: skin.error } };
}

export function skinsLeftOutMessage(leftOut: readonly SkinLeftOut[]): SkinsLeftOutMessage | null {
  const first = leftOut[0];
  if (!first) return null;
  const message = messageOf(first);
  if (leftOut.length === 1) return message;
  return {
    ...message,
    more: { key: "pack.errors.import.moreSkinsLeftOut", values: { count: String(leftOut.length - 1) } },
  };
}
