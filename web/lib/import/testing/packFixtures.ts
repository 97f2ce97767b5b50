// Test helper: real-looking pack files and picks built from them, as archives in memory or as
// folders behind a fake file service.
import { zipSync } from "fflate";
import { archiveSource, folderSource, joinUnder, type PackSource } from "../packSource";
import { bytesSource, openZip } from "../zipReader";

export type Files = [name: string, content: string | Uint8Array][];

const header = (name: string, extra: Record<string, unknown> = {}) => ({
  name,
  description: "pack.description",
  uuid: "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
  version: [1, 0, 0],
  ...extra,
});

const module = (type: string, uuid = "9b2f6a1e-5c3d-4e7f-8a9b-0c1d2e3f4a5b") => ({ type, uuid, version: [1, 0, 0] });

export const manifests = {
  behavior: JSON.stringify(
    { format_version: 2, header: header("BP", { min_engine_version: [1, 20, 0] }), modules: [module("data")] },
    null,
    4,
  ),
  resource: JSON.stringify(
    { format_version: 2, header: header("RP", { min_engine_version: [1, 20, 0] }), modules: [module("resources")] },
    null,
    4,
  ),
  world: JSON.stringify(
    {
      format_version: 2,
      header: header("World", { lock_template_options: true, base_game_version: [1, 20, 0] }),
      modules: [module("world_template")],
    },
    null,
    4,
  ),
  dynamicWorld: JSON.stringify(
    {
      format_version: 2,
      header: header("World", { lock_template_options: true, base_game_version: [1, 20, 0], allow_random_seed: true }),
      modules: [module("world_template")],
    },
    null,
    4,
  ),
  skin: JSON.stringify({ format_version: 1, header: header("Skins"), modules: [module("skin_pack")] }, null, 4),
};

export const SKINS_JSON = JSON.stringify({
  skins: [
    { localization_name: "steve_red", geometry: "geometry.humanoid.custom", texture: "steve_red.png", type: "free" },
    {
      localization_name: "alex_blue",
      geometry: "geometry.humanoid.customSlim",
      texture: "alex_blue.png",
      type: "paid",
    },
  ],
  serialize_name: "MySkins",
  localization_name: "MySkins",
});

export const BOM = "\ufeff";
export const PNG_BYTES = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const toBytes = (content: string | Uint8Array) =>
  typeof content === "string" ? new TextEncoder().encode(content) : content;

/** Names as an archive lists them: the files and, for each folder, an entry ending in "/". */
export function withFolderEntries(files: Files): Files {
  const folders = new Set<string>();
  for (const [name] of files) {
    const parts = name.split("/");
    for (let i = 1; i < parts.length; i++) folders.add(`${parts.slice(0, i).join("/")}/`);
  }
  return [...[...folders].map((folder): [string, string] => [folder, ""]), ...files];
}

export function zipBytes(files: Files): Uint8Array {
  const tree: Record<string, Uint8Array> = {};
  for (const [name, content] of files) tree[name] = toBytes(content);
  return zipSync(tree, { level: 6 });
}

export async function archivePick(
  filePath: string,
  files: Files,
): Promise<{ source: PackSource; names: readonly string[] }> {
  const opened = await openZip(bytesSource(zipBytes(files)));
  if (!opened.ok) throw new Error(opened.error);
  return { source: archiveSource(opened.value, filePath), names: opened.value.paths };
}

export function folderPick(folderPath: string, files: Files): { source: PackSource; names: string[]; reads: string[] } {
  const byPath = new Map(files.map(([name, content]) => [joinUnder(folderPath, name), toBytes(content)]));
  const reads: string[] = [];
  const source = folderSource(folderPath, async (path, length) => {
    reads.push(path);
    const bytes = byPath.get(path);
    if (!bytes) throw new Error(`No such file: ${path}`);
    return bytes.subarray(0, length);
  });
  return { source, names: files.map(([name]) => name), reads };
}
