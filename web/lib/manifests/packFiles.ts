// The manifest files of every pack kind and a world's pack lists, in the game's key order. Each
// answers a failure rather than write a version the game cannot read.
import type { Manifest, PackContent, SkinPack } from "@/lib/project/model";
import { built, failed, type Built } from "@/lib/stepResult";
import { parsePackJson, toPackJson } from "./json";
import { raisedFormat, raisedMinEngineVersion } from "./formatVersion";
import { carriedHeaderTexts } from "./texts";
import { PACK_TYPE_KEYS, validVersion, VERSION_INVALID } from "./versions";

class InvalidVersion extends Error {}

function versionOf(value: unknown): number[] {
  const version = validVersion(value);
  if (!version) throw new InvalidVersion();
  return version;
}

function building(type: string, make: () => unknown): Built<string> {
  try {
    return built(toPackJson(make()));
  } catch (error) {
    if (error instanceof InvalidVersion) return failed(VERSION_INVALID, type);
    throw error;
  }
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * A rebuilt part of a manifest: the keys this program sets, in their order, then every other key
 * the held part had, in its order. What the game reads beside them (a texture pack's
 * capabilities, subpacks and settings, a module's description) goes into the package with it.
 */
function withHeldKeys(set: Record<string, unknown>, held: unknown): Record<string, unknown> {
  const rebuilt: Record<string, unknown> = { ...set };
  if (!isRecord(held)) return rebuilt;
  for (const [key, value] of Object.entries(held)) if (!(key in set)) rebuilt[key] = value;
  return rebuilt;
}

/** Built anew each run; the header's UUIDs are the project's, settled before this. */
export function skinPackManifest(pack: SkinPack, packageName: string): Built<string> {
  const held = pack.manifest;
  const { header, modules, metadata } = held;
  return building(PACK_TYPE_KEYS.skinPack, () =>
    withHeldKeys(
      {
        header: withHeldKeys(
          { name: `skinpack.${packageName}`, uuid: header.uuid, version: versionOf(header.version) },
          header,
        ),
        modules: [
          withHeldKeys(
            { version: versionOf(modules?.[0]?.version), type: "skin_pack", uuid: modules?.[0]?.uuid },
            modules?.[0],
          ),
        ],
        format_version: 1,
        metadata,
      },
      held,
    ),
  );
}

export function texturePackManifest(pack: PackContent): Built<string> {
  const held = pack.manifest;
  const { header, modules = [], dependencies, metadata, format_version } = held;
  const carried = carriedHeaderTexts(pack);
  // A manifest of no format stays so; one below format 2 is raised, with what format 2 needs.
  const minEngine = format_version === undefined ? header.min_engine_version : raisedMinEngineVersion(held);
  return building(PACK_TYPE_KEYS.texturePack, () => {
    const [first, ...further] = modules;
    const seen = new Set<unknown>();
    const rest = further.filter((module) => {
      if (seen.has(module.uuid)) return false;
      seen.add(module.uuid);
      return true;
    });
    return withHeldKeys(
      {
        header: withHeldKeys(
          {
            name: carried.name,
            uuid: header.uuid,
            version: versionOf(header.version),
            description: carried.description,
            min_engine_version: minEngine === undefined ? undefined : versionOf(minEngine),
          },
          header,
        ),
        modules: [
          withHeldKeys({ version: versionOf(first?.version), type: "resources", uuid: first?.uuid }, first),
          ...rest.map((module) =>
            withHeldKeys({ version: versionOf(module.version), type: module.type, uuid: module.uuid }, module),
          ),
        ],
        format_version: format_version === undefined ? undefined : raisedFormat(format_version),
        dependencies: dependencies ? [...dependencies] : [],
        metadata,
      },
      held,
    );
  });
}

/** A world template's and a world's own packs' manifests are written whole, keys as held. */
export function heldManifest(manifest: Manifest): string {
  return toPackJson(manifest);
}

/** An add-on's packs are rebuilt with the keys the game reads set, and every other held key kept. */
export function addonManifest(pack: PackContent, kind: "behavior" | "resource"): Built<string> {
  const held = pack.manifest;
  const { header, modules, dependencies, metadata = {}, format_version } = held;
  const own = { authors: metadata.authors, license: metadata.license, url: metadata.url, product_type: "addon" };
  const carried = carriedHeaderTexts(pack);
  return building(kind === "behavior" ? PACK_TYPE_KEYS.behaviorPack : PACK_TYPE_KEYS.resourcePack, () =>
    withHeldKeys(
      {
        format_version,
        header: withHeldKeys(
          {
            name: carried.name,
            description: carried.description,
            uuid: header.uuid,
            pack_scope: header.pack_scope,
            version: versionOf(header.version),
            min_engine_version: versionOf(header.min_engine_version),
          },
          header,
        ),
        modules,
        dependencies,
        metadata: kind === "behavior" ? { ...metadata, ...own } : withHeldKeys(own, metadata),
      },
      held,
    ),
  );
}

type PackListEntry = Record<string, unknown>;

// The entries of the pack list a world brought; a file that is no list of entries gives none.
function heldPackList(held: string | undefined): PackListEntry[] {
  if (held === undefined) return [];
  const parsed = parsePackJson(held.replace(/^\uFEFF/, ""));
  if (!parsed.ok || !Array.isArray(parsed.value)) return [];
  return parsed.value.filter(
    (entry): entry is PackListEntry => typeof entry === "object" && entry !== null && !Array.isArray(entry),
  );
}

/**
 * "world_behavior_packs.json" or "world_resource_packs.json": the list the world brought (`held`,
 * the file's text) with the pack the project edits set in it, at its own entry (by its UUID) or
 * first. A world may carry packs the project does not edit; each stays switched on.
 */
export function worldPackList(pack: PackContent, kind: "behavior" | "resource", held?: string): Built<string> {
  const header = pack.manifest.header;
  return building(kind === "behavior" ? PACK_TYPE_KEYS.behaviorPack : PACK_TYPE_KEYS.resourcePack, () => {
    const own = { version: versionOf(header.version), pack_id: header.uuid };
    const entries = heldPackList(held);
    const at = entries.findIndex((entry) => entry.pack_id === header.uuid);
    if (at < 0) return [own, ...entries];
    return entries.map((entry, index) => (index === at ? { ...entry, ...own } : entry));
  });
}
