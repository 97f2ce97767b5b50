// The manifest format a resource pack is written in. Format 1 is what packs made before the game
// read format 2 carry; the game reads a format 2 manifest only with a minimum engine version.
import type { Manifest } from "@/lib/project/model";

/**
 * The engine version that first read format 2 manifests. A format 1 pack raised to format 2
 * declares it when it declared none: the pack was made for older engines, so the lowest version
 * that reads its new format keeps it loading on every engine that can load it at all.
 */
export const FORMAT_2_MIN_ENGINE_VERSION: readonly number[] = [1, 13, 0];

const belowFormat2 = (format: unknown) => typeof format !== "number" || !(format >= 2);

/** The format a raised manifest is written in: 2 for format 1 or none, any later format as held. */
export const raisedFormat = (format: unknown): number => (belowFormat2(format) ? 2 : (format as number));

/**
 * The header's minimum engine version once the manifest is raised to format 2: its own, or the
 * one format 2 needs when it has none and the manifest was below format 2.
 */
export function raisedMinEngineVersion(manifest: Pick<Manifest, "format_version" | "header">): unknown {
  const held = manifest.header?.min_engine_version;
  if (held !== undefined && held !== null) return held;
  return belowFormat2(manifest.format_version) ? [...FORMAT_2_MIN_ENGINE_VERSION] : held;
}

/** Raises a resource pack's manifest to format 2 in place; a later format stays as it is. */
export function raiseToFormat2(manifest: Manifest): Manifest {
  const minEngine = raisedMinEngineVersion(manifest);
  if (minEngine !== undefined && minEngine !== null) manifest.header.min_engine_version = minEngine as number[];
  manifest.format_version = raisedFormat(manifest.format_version);
  return manifest;
}
