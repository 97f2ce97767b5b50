// Where the packs of a pick without a packaged tree stand, found by their manifests' module types
// rather than by folder names, and the one folder each gets in the package tree. The analysis
// records, the routes of the native unpack and copy, and the writers all use that one name.
import { lastSegment } from "./entryList";

export type LoosePackKind = "behavior" | "resource" | "skin";

export type LoosePack = {
  kind: LoosePackKind;
  /** The folder of the pack's manifest in the pick, "/"-separated; "" for the pick's root. */
  root: string;
  /** Its folder in the package tree: one segment, unique among the packs of its kind. */
  folder: string;
};

const KIND_FOLDERS: Record<LoosePackKind, string> = {
  behavior: "behavior_packs",
  resource: "resource_packs",
  skin: "skin_pack",
};

/** Names of entries that are archives of their own, read as folders of the outer one. */
export function isInnerArchiveName(name: string): boolean {
  const lower = name.toLowerCase();
  return !name.endsWith("/") && (lower.endsWith(".mcpack") || lower.endsWith(".zip"));
}

/**
 * Whether a name lies in a folder named by its path from the root. A folder matches whole
 * folders only ("B" is not "RB/"), and an empty one, meaning the root, holds every name.
 */
export const inFolder = (name: string, folder: string) =>
  folder === "" || name === folder || (name.startsWith(folder) && name[folder.length] === "/");

// A pack at the root takes the pick's name; a pack that is an archive inside the pick, its
// archive's name without the extension ("Mobs.mcpack" is "Mobs").
function folderNameOf(root: string, rootName: string): string {
  if (root === "") return rootName;
  const segment = lastSegment(root);
  return isInnerArchiveName(segment) ? segment.slice(0, segment.lastIndexOf(".")) || segment : segment;
}

/**
 * Gives every pack its folder: the last segment of its root, made unique among the packs of
 * its kind by a number ("Pack", "Pack 2"), in the order given (the sorted names' order).
 * Every pack gets a folder of its own: no two packs are unpacked into one.
 */
export function nameLoosePacks(found: readonly { kind: LoosePackKind; root: string }[], rootName: string): LoosePack[] {
  const taken = new Set<string>();
  const named: LoosePack[] = [];
  // A pack folder inside another of its kind moves with it: it is part of that pack.
  const inOuter = (kind: LoosePackKind, root: string) =>
    found.some((other) => other.kind === kind && other.root !== root && inFolder(root, other.root));
  for (const { kind, root } of found) {
    if (inOuter(kind, root) || named.some((pack) => pack.kind === kind && pack.root === root)) continue;
    const base = folderNameOf(root, rootName);
    let folder = base;
    for (let n = 2; taken.has(`${kind}/${folder}`); n++) folder = `${base} ${n}`;
    taken.add(`${kind}/${folder}`);
    named.push({ kind, root, folder });
  }
  return named;
}

/** The pack a name belongs to: the one whose root is the longest whole-folder prefix of it. */
export function ownerOf(packs: readonly LoosePack[], name: string): LoosePack | null {
  let owner: LoosePack | null = null;
  for (const pack of packs) {
    if (!inFolder(name, pack.root)) continue;
    if (!owner || pack.root.length > owner.root.length) owner = pack;
  }
  return owner;
}

/** The pack's folder in the package tree, "Content/behavior_packs/Mobs" and the like. */
export function treeFolderOf(pack: LoosePack): string {
  return pack.kind === "skin" ? "Content/skin_pack" : `Content/${KIND_FOLDERS[pack.kind]}/${pack.folder}`;
}

/** Where a name of the pack lands in the package tree. */
export function treePathOf(pack: LoosePack, name: string): string {
  const rest = pack.root === "" ? name : name.slice(pack.root.length + 1);
  return `${treeFolderOf(pack)}/${rest}`;
}

/** A pack's manifest: "manifest.json" right in its root. */
export const isManifestOf = (pack: LoosePack, name: string) =>
  name === (pack.root === "" ? "manifest.json" : `${pack.root}/manifest.json`);
