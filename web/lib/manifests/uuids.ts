// Pack and module UUIDs. A valid header UUID is the pack's identity across updates and is kept;
// every empty, malformed or repeated one is replaced, so no package holds two alike.
import { failureText } from "@/lib/failureText";
import type { Manifest, Project, WorldPack } from "@/lib/project/model";

const UUID_FORM = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export const isValidUuid = (value: unknown): value is string => typeof value === "string" && UUID_FORM.test(value);

export type UuidSource = (count: number) => Promise<string[]>;

export interface UuidServiceOptions {
  /** The service's base address; empty when the build names none, and then nothing is asked. */
  host: string;
  fetch?: typeof fetch;
  timeoutMs?: number;
  logError?: (message: string) => void;
}

/** One UUID per line of the service's answer, whatever its status; a failure answers none. */
export async function getUUIDs(count: number, options: UuidServiceOptions): Promise<string[]> {
  if (options.host === "" || count <= 0) return [];
  try {
    const response = await (options.fetch ?? fetch)(`${options.host.replace(/\/$/, "")}/api/version1/${count}`, {
      signal: AbortSignal.timeout(options.timeoutMs ?? 10_000),
    });
    const text = await response.text();
    return text
      .replace(/\r/g, "")
      .split("\n")
      .filter((line) => line.trim() !== "");
  } catch (error) {
    options.logError?.(`[uuid] [getUUIDs] → Error fetching UUIDs | ${failureText(error)}`);
    return [];
  }
}

const manifestsOfWorld = (pack: WorldPack | null): (Manifest | undefined)[] =>
  pack ? [pack.world?.manifest, pack.resourcePack?.manifest, pack.behaviorPack?.manifest] : [];

/** Every manifest of the project, in a fixed order: an earlier one keeps a UUID that a later one repeats. */
function manifestsOf(project: Project): Manifest[] {
  return [
    project.skinPack?.manifest,
    ...manifestsOfWorld(project.worldPack),
    ...manifestsOfWorld(project.dynamicWorldPack),
    project.texturePack?.manifest,
    project.addonPack?.behaviorPack?.manifest,
    project.addonPack?.resourcePack?.manifest,
  ].filter((manifest): manifest is Manifest => manifest != null);
}

type Slot = { read: () => unknown; write: (uuid: string) => void; header: boolean };

/**
 * Gives every header and module of the project a valid UUID that no other header or module has,
 * asking the source for as many as are missing and making any it cannot give locally. The
 * project's manifests are changed in place (they are what the next save stores); a dependency
 * that named a replaced malformed header UUID is pointed at the new one.
 */
export async function assignPackUuids(project: Project, source: UuidSource): Promise<void> {
  const manifests = manifestsOf(project);
  const slots: Slot[] = [];
  const headerSlots = new Map<Manifest, Slot>();
  const moduleSlots = new Map<object, Slot>();
  for (const manifest of manifests) {
    manifest.header ??= {};
    const header = manifest.header;
    const slot: Slot = { read: () => header.uuid, write: (uuid) => (header.uuid = uuid), header: true };
    headerSlots.set(manifest, slot);
    slots.push(slot);
  }
  for (const manifest of manifests) {
    for (const module of manifest.modules ?? []) {
      const slot: Slot = { read: () => module.uuid, write: (uuid) => (module.uuid = uuid), header: false };
      moduleSlots.set(module, slot);
      slots.push(slot);
    }
  }

  // A header and a module of one manifest that share a UUID leave neither telling the pack apart
  // from its module: both get fresh ones.
  const shared = new Set<Slot>();
  for (const manifest of manifests) {
    const own = manifest.header.uuid;
    if (!isValidUuid(own)) continue;
    for (const module of manifest.modules ?? []) {
      if (module.uuid?.toLowerCase() !== own.toLowerCase()) continue;
      shared.add(headerSlots.get(manifest)!);
      shared.add(moduleSlots.get(module)!);
    }
  }
  const seen = new Set<string>();
  const needed: Slot[] = [];
  for (const slot of slots) {
    const uuid = slot.read();
    if (!shared.has(slot) && isValidUuid(uuid) && !seen.has(uuid.toLowerCase())) seen.add(uuid.toLowerCase());
    else needed.push(slot);
  }
  // The shared UUID itself is given to no other header or module.
  for (const slot of shared) seen.add(String(slot.read()).toLowerCase());
  if (needed.length === 0) return;

  let offered: string[];
  try {
    offered = await source(needed.length);
  } catch {
    offered = [];
  }
  const renamed = new Map<string, string>();
  for (const slot of needed) {
    let uuid = offered.shift();
    while (!isValidUuid(uuid) || seen.has(uuid.toLowerCase()))
      uuid = offered.length > 0 ? offered.shift() : crypto.randomUUID();
    seen.add(uuid.toLowerCase());
    const old = slot.read();
    // Only a malformed UUID names one pack for sure; a repeated one may mean either of two.
    if (slot.header && typeof old === "string" && old !== "" && (!isValidUuid(old) || shared.has(slot)))
      renamed.set(old, uuid);
    slot.write(uuid);
  }
  if (renamed.size === 0) return;
  for (const manifest of manifests) {
    for (const dependency of manifest.dependencies ?? []) {
      const target = typeof dependency.uuid === "string" ? renamed.get(dependency.uuid) : undefined;
      if (target) dependency.uuid = target;
    }
  }
}
