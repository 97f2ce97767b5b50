// Dependency lists: duplicates removed, and a behavior pack and its resource pack naming each
// other without losing any other dependency the pack declared.
import type { Manifest } from "@/lib/project/model";
import { validVersion } from "./versions";

export interface Dependency {
  uuid?: string;
  module_name?: string;
  version?: unknown;
  [key: string]: unknown;
}

/**
 * A UUID dependency is kept at its first appearance with its version as a list; a module
 * dependency is keyed by its name, a later one taking the earlier one's place, and its version
 * stays as held ("1.8.0-beta" names a beta script module and must keep its suffix).
 */
export function dedupeDependencies(list: readonly Dependency[] | undefined): Dependency[] {
  const kept: Dependency[] = [];
  const byUuid = new Set<string>();
  const byModule = new Map<string, number>();
  for (const entry of list ?? []) {
    if (typeof entry.uuid === "string" && entry.uuid !== "") {
      if (byUuid.has(entry.uuid)) continue;
      byUuid.add(entry.uuid);
      const version = entry.version === undefined ? undefined : validVersion(entry.version);
      kept.push(version ? { ...entry, version } : { ...entry });
    } else if (typeof entry.module_name === "string") {
      const at = byModule.get(entry.module_name);
      if (at === undefined) {
        byModule.set(entry.module_name, kept.length);
        kept.push({ ...entry });
      } else kept[at] = { ...entry };
    } else kept.push({ ...entry });
  }
  return kept;
}

/**
 * Makes `from` depend on `to` at `to`'s current version: an entry that already names `to` is
 * brought to that version in its place; otherwise the link goes first. Nothing else is touched.
 */
export function linkDependency(from: Manifest, to: Manifest): void {
  const uuid = to.header?.uuid;
  const version = validVersion(to.header?.version);
  if (typeof uuid !== "string" || uuid === "" || !version) return;
  const list = (from.dependencies ?? []) as Dependency[];
  const existing = list.find((entry) => entry.uuid === uuid);
  if (existing) existing.version = version;
  else list.unshift({ uuid, version });
  from.dependencies = dedupeDependencies(list) as Manifest["dependencies"];
}
