// Bringing what a packaging run changed in its copy of the project into the project the creator
// kept editing meanwhile, field by field: a field the run changed takes the run's value unless
// the creator changed the same field, whose edit then stays.

const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype;

/** Same content for records and lists; the same object for anything else (files are shared, not copied). */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b))
    return a.length === b.length && a.every((item, index) => sameValue(item, b[index]));
  if (isRecord(a) && isRecord(b)) {
    const keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every((key) => key in b && sameValue(a[key], b[key]));
  }
  return typeof a === "number" && typeof b === "number" && Number.isNaN(a) && Number.isNaN(b);
}

const ABSENT = Symbol("absent");
type Held = unknown | typeof ABSENT;

function mergeValue(base: Held, ran: Held, live: Held): Held {
  if (isRecord(base) && isRecord(ran) && isRecord(live)) {
    const merged: Record<string, unknown> = {};
    for (const key of new Set([...Object.keys(live), ...Object.keys(ran)])) {
      const at = (record: Record<string, unknown>) => (key in record ? record[key] : ABSENT);
      const value = mergeValue(at(base), at(ran), at(live));
      if (value !== ABSENT) merged[key] = value;
    }
    return merged;
  }
  if (
    Array.isArray(base) &&
    Array.isArray(ran) &&
    Array.isArray(live) &&
    base.length === ran.length &&
    base.length === live.length
  ) {
    return live.map((item, index) => mergeValue(base[index], ran[index], item));
  }
  if (sameValue(ran, base)) return live;
  if (sameValue(live, base)) return ran;
  return live;
}

/**
 * The live project with the run's changes in it. `base` is the project as the run copied it,
 * `ran` the run's copy as its steps left it.
 */
export function mergeRunChanges<T>(base: T, ran: T, live: T): T {
  // A run that changed nothing leaves the live record as it is, not a copy of it.
  if (sameValue(base, ran)) return live;
  return mergeValue(base, ran, live) as T;
}

/** A copy of the project's records and lists that a run may change; files are shared, not copied. */
export function copyProjectTree<T>(value: T): T {
  if (Array.isArray(value)) return value.map((item: unknown) => copyProjectTree(item)) as T;
  if (isRecord(value))
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, copyProjectTree(item)])) as T;
  return value;
}
