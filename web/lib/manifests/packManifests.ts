// Makes the manifests of a world, a dynamic world or an add-on ready to write: versions as whole
// numbers and the behavior and resource packs naming each other. UUIDs are settled before this.
import type { AddonPack, Manifest, WorldPack } from "@/lib/project/model";
import { failed, succeeded, type StepResult } from "@/lib/stepResult";
import { linkDependency } from "./dependencies";
import { PACK_TYPE_KEYS, validVersion, VERSION_INVALID } from "./versions";

type Fields = { header: readonly string[]; modules: "all" | "none" };

/** Rewrites the named versions as lists; false when one of them cannot be (the check refuses those first). */
function normalizeVersions(manifest: Manifest, fields: Fields): boolean {
  const header = (manifest.header ??= {});
  for (const name of fields.header) {
    if (!(name in header) || header[name] === undefined) {
      if (name === "base_game_version") continue;
      return false;
    }
    const version = validVersion(header[name]);
    if (!version) return false;
    header[name] = version;
  }
  if (fields.modules === "all") {
    for (const module of manifest.modules ?? []) {
      const version = validVersion(module.version);
      if (!version) return false;
      module.version = version;
    }
  }
  return true;
}

const PACK_FIELDS: Fields = { header: ["version", "min_engine_version"], modules: "all" };
const WORLD_FIELDS: Fields = { header: ["version", "base_game_version"], modules: "all" };

function linkPair(behavior: Manifest | undefined, resource: Manifest | undefined): void {
  if (!behavior || !resource) return;
  linkDependency(behavior, resource);
  linkDependency(resource, behavior);
}

/** Changes the pack's manifests in place; they are what the next save of the project stores. */
export function fixWorldPackManifests(pack: WorldPack): StepResult {
  if (pack.world && !normalizeVersions(pack.world.manifest, WORLD_FIELDS))
    return failed(VERSION_INVALID, PACK_TYPE_KEYS.world);
  if (pack.resourcePack && !normalizeVersions(pack.resourcePack.manifest, PACK_FIELDS))
    return failed(VERSION_INVALID, PACK_TYPE_KEYS.resourcePack);
  if (pack.behaviorPack && !normalizeVersions(pack.behaviorPack.manifest, PACK_FIELDS))
    return failed(VERSION_INVALID, PACK_TYPE_KEYS.behaviorPack);
  linkPair(pack.behaviorPack?.manifest, pack.resourcePack?.manifest);
  return succeeded;
}

export function fixAddonPackManifests(pack: AddonPack): StepResult {
  if (pack.resourcePack && !normalizeVersions(pack.resourcePack.manifest, PACK_FIELDS))
    return failed(VERSION_INVALID, PACK_TYPE_KEYS.resourcePack);
  if (pack.behaviorPack && !normalizeVersions(pack.behaviorPack.manifest, PACK_FIELDS))
    return failed(VERSION_INVALID, PACK_TYPE_KEYS.behaviorPack);
  linkPair(pack.behaviorPack?.manifest, pack.resourcePack?.manifest);
  return succeeded;
}
