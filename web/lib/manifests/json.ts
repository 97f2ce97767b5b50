// The one JSON form of every file written into the package tree, and the one reader of the JSON
// files that packs bring with them.
import { failureText } from "@/lib/failureText";

/** Four-space indentation, no final line break; a key whose value is undefined is left out. */
export function toPackJson(value: unknown): string {
  return JSON.stringify(value, null, 4);
}

/**
 * The deepest nesting a pack's JSON may have. The game's own files nest a few levels; anything
 * far deeper is refused, since a project keeps what it reads and writes it indented, so a small
 * deep file would grow into a huge one with every save.
 */
export const JSON_DEPTH_LIMIT = 32;

export type PackJsonAnswer = { ok: true; value: unknown } | { ok: false; reason: "notJson" | "tooDeep"; error: string };

/**
 * Parses a pack's JSON as the game does: "//" and "/* *\/" comments are allowed. The nesting is
 * measured before anything is built, so a deep file costs one pass over its text.
 */
export function parsePackJson(text: string, depthLimit = JSON_DEPTH_LIMIT): PackJsonAnswer {
  const pieces: string[] = [];
  let kept = 0;
  let depth = 0;
  const length = text.length;
  for (let at = 0; at < length; at++) {
    const code = text.charCodeAt(at);
    if (code === 0x22) {
      for (at++; at < length; at++) {
        const inner = text.charCodeAt(at);
        if (inner === 0x5c) at++;
        else if (inner === 0x22) break;
      }
    } else if (code === 0x7b || code === 0x5b) {
      if (++depth > depthLimit)
        return { ok: false, reason: "tooDeep", error: `nested deeper than ${depthLimit} levels` };
    } else if (code === 0x7d || code === 0x5d) {
      depth--;
    } else if (code === 0x2f && at + 1 < length) {
      const next = text.charCodeAt(at + 1);
      if (next === 0x2f) {
        const end = text.indexOf("\n", at);
        pieces.push(text.slice(kept, at));
        kept = end < 0 ? length : end;
        at = kept - 1;
      } else if (next === 0x2a) {
        const end = text.indexOf("*/", at + 2);
        if (end < 0) return { ok: false, reason: "notJson", error: "a comment is not closed" };
        // A space, so that the comment still parts what stood on either side of it.
        pieces.push(text.slice(kept, at), " ");
        kept = end + 2;
        at = end + 1;
      }
    }
  }
  const clean = pieces.length === 0 ? text : pieces.join("") + text.slice(kept);
  try {
    return { ok: true, value: JSON.parse(clean) };
  } catch (error) {
    return { ok: false, reason: "notJson", error: failureText(error) };
  }
}
