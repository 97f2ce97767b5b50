// What the creator is told about the skins of an imported pack whose files could not be loaded:
// the first one by name with its cause, and how many more the log names.

/** A skin file that was not loaded, and the read's text of why. */
export interface SkinLeftOut {
  file: string;
  error: string;
}

export interface SkinsLeftOutMessage {
  key: string;
  values: Record<string, string>;
  /** Said after the first one's message when more were left out. */
  more?: { key: string; values: Record<string, string> };
}

// The many-file read refuses a file larger than one answer may carry in these words.
const TOO_LARGE = /(\d+) bytes is more than (\d+)/;

const mebibytes = (bytes: string) => (Number(bytes) / (1024 * 1024)).toFixed(1);

export function skinsLeftOutMessage(leftOut: readonly SkinLeftOut[]): SkinsLeftOutMessage | null {
  const first = leftOut[0];
  if (!first) return null;
  const tooLarge = TOO_LARGE.exec(first.error);
  const message: SkinsLeftOutMessage = tooLarge
    ? {
        key: "pack.errors.import.skinTooLarge",
        values: { name: first.file, size: mebibytes(tooLarge[1]!), limit: mebibytes(tooLarge[2]!) },
      }
    : { key: "pack.errors.import.skinUnreadable", values: { name: first.file, reason: first.error } };
  if (leftOut.length === 1) return message;
  return {
    ...message,
    more: { key: "pack.errors.import.moreSkinsLeftOut", values: { count: String(leftOut.length - 1) } },
  };
}
