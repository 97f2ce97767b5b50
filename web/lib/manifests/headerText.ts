// What a manifest header says of a pack's name and description, apart from the language files, so
// that the project's own naming can read it too.

/** The keys a manifest header names its language files' name and description by. */
export const HEADER_NAME_KEY = "pack.name";
export const HEADER_DESCRIPTION_KEY = "pack.description";

/**
 * A manifest header's name or description as the pack's own text; none when it is blank or the
 * key that points into the pack's language files.
 */
export function headerText(value: unknown): string {
  if (typeof value !== "string") return "";
  const text = value.trim();
  return text === HEADER_NAME_KEY || text === HEADER_DESCRIPTION_KEY ? "" : text;
}
