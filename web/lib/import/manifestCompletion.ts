// Completes a manifest read from an imported pack with identifiers and default texts, or gives
// the default manifest of its kind when the pack has none that can be used.
import { raiseToFormat2 } from "@/lib/manifests/formatVersion";
import type { Manifest, ManifestModule } from "@/lib/project/model";

export type ManifestKind = "behavior" | "resource" | "world" | "dynamicWorld" | "skin";

const UUID_FORM = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export const isUuid = (value: unknown): value is string => typeof value === "string" && UUID_FORM.test(value);

function localUuid(): string {
  return crypto.randomUUID();
}

/**
 * Hands out identifiers: the service's while they are valid ones, then made here. A pack never
 * gets an empty or malformed identifier, and no two parts of it share one.
 */
export function uuidSupply(fromService: readonly string[] = [], make: () => string = localUuid): () => string {
  const offered = fromService.filter(isUuid);
  let next = 0;
  return () => (next < offered.length ? offered[next++]! : make());
}

export function defaultManifest(kind: ManifestKind, nextUuid: () => string): Manifest {
  const header = nextUuid();
  const moduleUuid = nextUuid();
  switch (kind) {
    case "behavior":
    case "resource":
      return {
        format_version: 2,
        header: {
          name: "pack.name",
          description: "pack.description",
          uuid: header,
          version: [1, 0, 0],
          min_engine_version: [1, 20, 0],
        },
        modules: [{ type: kind === "behavior" ? "data" : "resources", uuid: moduleUuid, version: [1, 0, 0] }],
        dependencies: [],
        metadata: {},
      };
    case "world":
    case "dynamicWorld":
      return {
        format_version: 2,
        header: {
          name: "pack.name",
          description: "pack.description",
          uuid: header,
          version: [1, 0, 0],
          base_game_version: [1, 20, 0],
          lock_template_options: true,
          ...(kind === "dynamicWorld" ? { allow_random_seed: true } : {}),
        },
        modules: [{ type: "world_template", uuid: moduleUuid, version: [1, 0, 0] }],
        metadata: {},
      };
    case "skin":
      return {
        format_version: 1,
        header: { name: "Default Skin Pack", uuid: header, version: [1, 0, 0] },
        modules: [{ version: [1, 0, 0], type: "skin_pack", uuid: moduleUuid }],
        metadata: {},
      };
  }
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const blank = (value: unknown) => value === undefined || value === null || value === "";

/**
 * The manifest with what it lacks filled in and every other key as read; null when it has no
 * header or no list of modules to complete.
 */
export function completeManifest(parsed: unknown, kind: ManifestKind, nextUuid: () => string): Manifest | null {
  if (!isRecord(parsed) || !isRecord(parsed.header) || !Array.isArray(parsed.modules)) return null;
  const header = { ...parsed.header };
  if (!isUuid(header.uuid)) header.uuid = nextUuid();
  if (blank(header.name)) header.name = "pack.name";
  if (kind !== "skin" && blank(header.description)) header.description = "pack.description";
  const modules = parsed.modules.map((module): ManifestModule => {
    if (!isRecord(module)) return module as ManifestModule;
    return isUuid(module.uuid) ? { ...module } : { ...module, uuid: nextUuid() };
  });
  const manifest = { ...parsed, header, modules } as Manifest;
  // The game reads a resource pack of format 1 as a legacy pack; a later format is its own.
  return kind === "resource" ? raiseToFormat2(manifest) : manifest;
}
