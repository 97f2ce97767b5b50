// The pieces of an import that do not touch disk: the artwork records built from an analysis,
// and the folder below the package tree that an archive is unpacked or a folder copied into.
import type { ArtRecord, Arts, Project } from "@/lib/project/model";
import type { ImportMode, ImportPackAnalysis, InitialAnalyzeResult } from "./analysisRecords";
import { climbsOut } from "./entryList";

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
  project: Project,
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

export type PackFolderRoutes = {
  bpFolderName: string;
  rpFolderName: string;
  bpFolderNames: string[];
  rpFolderNames: string[];
};

/**
 * The pack folders the unpack or copy moves into "behavior_packs/" and "resource_packs/", or
 * null when the pick's files keep their places. Only a pick with loose packs of both kinds is
 * routed: with one kind the whole pick already goes into that kind's folder. Every pack folder
 * is named, not just the one the pages edit, so that none is left beside them.
 */
export function packFolderRoutes(initial: InitialAnalyzeResult): PackFolderRoutes | null {
  const bpFolderName = initial.mcAddonBPFolderName;
  const rpFolderName = initial.mcAddonRPFolderName;
  if (bpFolderName === "" || rpFolderName === "") return null;
  return {
    bpFolderName,
    rpFolderName,
    bpFolderNames: initial.mcAddonBPFolderNames,
    rpFolderNames: initial.mcAddonRPFolderNames,
  };
}

export type TargetAnswer = { ok: true; folder: string } | { ok: false; folder: string };

/**
 * The folder below the package tree ("" for the tree itself, else ending in "/") that the pick's
 * files go into. Refused when the analysis' names would make it lead out of the tree.
 */
export function importTargetFolder(
  project: Project,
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
