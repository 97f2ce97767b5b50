// The one JSON form of every file written into the package tree.

/** Four-space indentation, no final line break; a key whose value is undefined is left out. */
export function toPackJson(value: unknown): string {
  return JSON.stringify(value, null, 4);
}
