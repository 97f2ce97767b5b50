// The pieces of an import that do not touch disk: the artwork records built from an analysis,
// and the folder below the package tree that an archive is unpacked or a folder copied into.
import type { ArtRecord, Arts, Project } from "@/lib/project/model";
import type { ImportMode, ImportPackAnalysis, InitialAnalyzeResult } from "./analysisRecords";
import type { PackFolder } from "@/lib/shell/commands";
import { climbsOut } from "./entryList";
import { treeFolderOf, type LoosePack } from "./loosePacks";
import { joinUnder } from "./packSource";

/** What of a project decides where an import's files go: its type and whether it holds a world. */
export type PlacedProject = Pick<Project, "packType"> & {
  worldPack: object | null;
  dynamicWorldPack: object | null;
};

const artFrom = (reference: { path: string } | null | undefined): ArtRecord | null =>
  reference ? { path: reference.path, virtual_path: reference.path, url_blob_path: "", file: null } : null;

/** The screenshot's number when its name ends in "_<n>.<extension>" or "<n>.<extension>". */
function screenshotNumber(path: string): number | null {
  const match = /(\d+)\.[^./]+$/.exec(path);
  return match ? Number(match[1]) : null;
}

/** The artwork an analysis found, as art records that the pipeline later loads from the package tree. */
export function importedArts(analysis: ImportPackAnalysis): Arts {
  const arts = analysis.arts;
  const marketingArts = arts.marketingArts
    .map((reference) => {
      const number = screenshotNumber(reference.path);
      return { art: { ...artFrom(reference)!, favorite: number !== null && number <= 9 }, number };
    })
    // Stable: screenshots without a number keep their places relative to each other.
    .sort((a, b) => (a.number === null || b.number === null ? 0 : a.number - b.number))
    .map((entry) => entry.art);
  return {
    keyArt: artFrom(arts.keyArt),
    partnerArt: artFrom(arts.partnerArt),
    panorama: artFrom(arts.panorama),
    marketingArts,
    storeArts: arts.storeArts.map((reference) => artFrom(reference)!),
    packIcon: artFrom(arts.packIcon),
    thumbnail: artFrom(arts.thumbnail),
    worldIcon: analysis.worldPackFilePaths.world_icon,
    resourcePackIcon: analysis.resourcePack.packIcon ?? arts.resourcePackIcon,
    textureIcon: arts.textureIcon,
    behaviorPackIcon: analysis.behaviorPack.packIcon ?? arts.behaviorPackIcon,
  };
}

/**
 * Where a world's behavior or resource pack lies in the package tree once imported: in the
 * world's own folder of its kind, under its folder name. The analysis may name a loose world's
 * pack by its manifest file; the record names the folder, which is what packaging and removal use.
 */
export function worldPackFolderPath(kind: "behavior_packs" | "resource_packs", folderName: string | undefined): string {
  const folder = (folderName ?? "").replace(/[/\\]+$/, "");
  return folder === "" ? `Content/world_template/${kind}` : `Content/world_template/${kind}/${folder}`;
}

const endsWithFolder = (path: string, name: string) => path.replaceAll("\\", "/").replace(/\/+$/, "").endsWith(name);

function addonTarget(
  project: PlacedProject,
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  mode: ImportMode,
): string {
  const onlyBehavior = analysis.hasBehaviorPack && !analysis.hasResourcePack;
  const onlyResource = analysis.hasResourcePack && !analysis.hasBehaviorPack;
  if (mode === "WORLD" || mode === "DYNAMIC_WORLD") {
    if (!project.worldPack && !project.dynamicWorldPack) return "";
    if (onlyBehavior)
      return "Content/world_template/behavior_packs/" + (initial.isFlatAddonBp ? analysis.behaviorPack.folderName : "");
    if (onlyResource)
      return "Content/world_template/resource_packs/" + (initial.isFlatAddonRp ? analysis.resourcePack.folderName : "");
    return "";
  }
  if (mode === "TEXTURE") {
    const prefix = analysis.pathToReplace ?? "";
    if (analysis.hasContent || prefix === "" || !analysis.isTexturePack) return "";
    if (analysis.isFolder) {
      if (endsWithFolder(analysis.fileOrFolderPath, "resource_packs")) return "Content/resource_packs/";
      if (endsWithFolder(analysis.fileOrFolderPath, "Content")) return "Content/";
      return prefix;
    }
    if (!prefix.includes("Content")) return "";
    if (prefix.endsWith("resource_packs/"))
      return initial.mcAddonRPFolderName !== "" ? "Content/resource_packs/" : prefix;
    if (prefix.endsWith("Content/")) return "Content/";
    return prefix;
  }
  if (mode === "NORMAL" || mode === "ADDON") {
    if (onlyBehavior)
      return "Content/behavior_packs/" + (initial.isFlatAddonBp ? analysis.behaviorPack.folderName : "");
    if (onlyResource && !analysis.hasContent)
      return "Content/resource_packs/" + (initial.isFlatAddonRp ? analysis.resourcePack.folderName : "");
  }
  return "";
}

const isWorldMode = (mode: ImportMode) => mode === "WORLD" || mode === "DYNAMIC_WORLD";

/**
 * The loose skin pack an import takes, when it takes one: a project holds one skin pack, and of
 * several in a pick it is the first in the pick's order, the one the analysis read.
 */
function takenSkinPack(analysis: ImportPackAnalysis, initial: InitialAnalyzeResult): LoosePack | undefined {
  return analysis.isSkinPack ? (initial.loosePacks ?? []).find((pack) => pack.kind === "skin") : undefined;
}

/** Whether the import takes a loose pack of the pick: what the dialog lists for the mode. */
function takesLoosePack(
  pack: LoosePack,
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  mode: ImportMode,
) {
  if (pack.kind === "skin") return pack === takenSkinPack(analysis, initial);
  return mode !== "TEXTURE" || pack.kind === "resource";
}

/**
 * Where the unpack or copy puts each pack, as routes from folders of the pick (after the prefix)
 * to folders of the package tree, or null when the pick's files keep their places below the
 * target. Routed picks go into the package tree itself. The routes name the same folders the
 * analysis records point at, so the files land where the project says they are.
 */
export function packFolderRoutes(
  project: PlacedProject,
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  mode: ImportMode,
): PackFolder[] | null {
  const holdsWorld = project.worldPack != null || project.dynamicWorldPack != null;
  // A resource pack taken on a world's page belongs to the world.
  const textureIntoWorld = holdsWorld && isWorldMode(mode) && analysis.isTexturePack;
  const loose = initial.loosePacks ?? [];
  if (!analysis.hasContent && !initial.hasWorldFiles && loose.length > 0) {
    const packsRoot = holdsWorld && (analysis.isAddonPack || textureIntoWorld) ? "Content/world_template" : "Content";
    return loose
      .filter((pack) => takesLoosePack(pack, analysis, initial, mode))
      .map((pack) => ({
        from: pack.root,
        to: pack.kind === "skin" ? treeFolderOf(pack) : treeFolderOf(pack).replace("Content", packsRoot),
      }));
  }
  // A skin pack beside a world (a package's "Content" folder) goes to its own folder, not the world's.
  const skin = !analysis.hasContent && initial.hasWorldFiles ? takenSkinPack(analysis, initial) : undefined;
  if (skin && initial.worldRoot !== undefined)
    return [
      { from: initial.worldRoot, to: "Content/world_template" },
      { from: skin.root, to: treeFolderOf(skin) },
    ];
  if (!analysis.hasContent && initial.hasWorldFiles && initial.worldRoot)
    return [{ from: initial.worldRoot, to: "Content/world_template" }];
  if (analysis.hasContent && textureIntoWorld && analysis.resourcePack.path.startsWith("Content/resource_packs/")) {
    const folder = analysis.resourcePack.path.replace(/\/+$/, "");
    return [{ from: folder, to: intoWorldFolder(folder) }];
  }
  return null;
}

const intoWorldFolder = (path: string) => path.replace("Content/", "Content/world_template/");

/**
 * Folders of the pick (after its prefix, each ending in "/") whose files the import leaves out:
 * packs the dialog does not list in `mode`, skin packs beside the one a project takes, and the
 * artwork when the creator turned the Art switch off. Without this they would land in the
 * package tree unlisted, or in the one skin pack folder over the taken pack's files.
 */
export function leftOutFolders(
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  mode: ImportMode,
  takeArtwork: boolean,
): string[] {
  const folders: string[] = [];
  if (!analysis.hasContent)
    for (const pack of initial.loosePacks ?? [])
      if (pack.root !== "" && !takesLoosePack(pack, analysis, initial, mode)) folders.push(`${pack.root}/`);
  if (initial.hasSkinPackFormat && !analysis.isSkinPack) folders.push("Content/skin_pack/");
  if (!takeArtwork && analysis.hasMarketingArts) folders.push("Marketing Art/");
  if (!takeArtwork && analysis.hasStoreArts) folders.push("Store Art/");
  return folders;
}

export type TargetAnswer = { ok: true; folder: string } | { ok: false; folder: string };

/**
 * The folder below the package tree ("" for the tree itself, else ending in "/") that the pick's
 * files go into. Refused when the analysis' names would make it lead out of the tree.
 */
export function importTargetFolder(
  project: PlacedProject,
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  mode: ImportMode,
): TargetAnswer {
  let folder = "";
  const addon = analysis.isAddonPack;
  if (
    (!initial.hasMcWorldFormat && !analysis.hasContent && (addon || project.packType === "world")) ||
    initial.hasMcTemplateFormat
  ) {
    folder = "Content/world_template/";
  }
  if (!analysis.hasContent && ((addon && project.packType !== "world") || initial.hasMcWorldFormat))
    folder = "Content/";
  if (addon || analysis.isTexturePack) {
    const packFolder = addonTarget(project, analysis, initial, mode);
    if (packFolder !== "") folder = packFolder;
  }
  if (folder !== "" && !folder.endsWith("/")) folder += "/";
  return climbsOut(folder) ? { ok: false, folder } : { ok: true, folder };
}

/**
 * Where an add-on's packs move within the unpacked files when the project holds a world: a
 * world keeps its packs in its template folder, and the merged records already point there.
 * Pairs of folders relative to the package tree, from and to.
 */
export function addonMovesIntoWorld(project: Project, analysis: ImportPackAnalysis): [from: string, to: string][] {
  if (!analysis.isAddonPack || (project.worldPack == null && project.dynamicWorldPack == null)) return [];
  return [
    ["Content/behavior_packs", "Content/world_template/behavior_packs"],
    ["Content/resource_packs", "Content/world_template/resource_packs"],
  ];
}

/** How the pick's files go into the package tree: the target below it and the command's arguments. */
export type UnpackPlan =
  | {
      ok: true;
      /** Below the package tree, "" for the tree itself, else ending in "/". */
      folder: string;
      /** The picked archive, or the picked folder or the one folder of it that is copied. */
      sourcePath: string;
      pathToReplace?: string;
      onlyPathToReplace?: boolean;
      packFolders?: PackFolder[];
      /** Folders (after the prefix, ending in "/") whose files are left out. */
      excludedPaths?: string[];
    }
  | { ok: false; folder: string };

/**
 * The unpack or copy of an import. Refused when the analysis' names would make a folder lead
 * out of the tree. `takeArtwork` is the dialog's Art switch.
 */
export function unpackPlan(
  project: PlacedProject,
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  mode: ImportMode,
  takeArtwork = true,
): UnpackPlan {
  const sourcePath = analysis.fileOrFolderPath;
  const prefix = analysis.pathToReplace ?? undefined;
  // The texture page takes the texture pack alone out of a package tree that holds more.
  if (mode === "TEXTURE" && analysis.hasContent && analysis.isTexturePack && analysis.resourcePack.path) {
    const folder = `${analysis.resourcePack.path.replace(/\/+$/, "")}/`;
    if (climbsOut(folder)) return { ok: false, folder };
    const from = `${prefix ?? ""}${folder}`;
    return analysis.isFolder
      ? { ok: true, folder, sourcePath: joinUnder(sourcePath, from.replace(/\/+$/, "")) }
      : { ok: true, folder, sourcePath, pathToReplace: from, onlyPathToReplace: true };
  }
  const plan = wholePickPlan(project, analysis, initial, mode);
  if (!plan.ok) return plan;
  const excluded = leftOutFolders(analysis, initial, mode, takeArtwork);
  return excluded.length > 0 ? { ...plan, excludedPaths: excluded } : plan;
}

// The copy strips its prefix from each single name, so a folder pick's packaged tree below one
// or more folders is copied from the folder that holds it, as an archive is unpacked without them.
function folderPickSource(analysis: ImportPackAnalysis, prefix: string | undefined): string {
  const folder = (prefix ?? "").replace(/\/+$/, "");
  return folder === "" ? analysis.fileOrFolderPath : joinUnder(analysis.fileOrFolderPath, folder);
}

/** The unpack or copy of the whole pick, routed or below one target folder. */
function wholePickPlan(
  project: PlacedProject,
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  mode: ImportMode,
): UnpackPlan {
  const sourcePath = analysis.fileOrFolderPath;
  const prefix = analysis.pathToReplace ?? undefined;
  // A packaged tree's prefix is the only one that names folders of the pick; the others name
  // folders of the package tree, which no name of such a pick begins with.
  const treePrefix = analysis.hasContent ? prefix : undefined;
  const routes = packFolderRoutes(project, analysis, initial, mode);
  if (routes) {
    const unsafe = routes.find((route) => climbsOut(`${route.to}/`));
    if (unsafe) return { ok: false, folder: unsafe.to };
    // Loose packs are routed by their names as the pick holds them; a package tree's after its prefix.
    if (analysis.isFolder)
      return { ok: true, folder: "", sourcePath: folderPickSource(analysis, treePrefix), packFolders: routes };
    return {
      ok: true,
      folder: "",
      sourcePath,
      packFolders: routes,
      ...(analysis.hasContent && { pathToReplace: prefix }),
    };
  }
  const target = importTargetFolder(project, analysis, initial, mode);
  if (!target.ok) return target;
  if (analysis.isFolder && treePrefix) return { ...target, sourcePath: folderPickSource(analysis, treePrefix) };
  return { ...target, sourcePath, pathToReplace: prefix };
}
