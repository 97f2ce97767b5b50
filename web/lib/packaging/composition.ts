// What each pack type is made of when it is packaged: its writers in order with their toasts, the
// icons its writers are handed, whether its "db" folders stay out of the archive, its form checks
// and the messages the package page rotates. Every pack type has its row; a missing one does not
// compile.
import type { ArtRecord, Arts, Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";

export type WriterName = "skin" | "world" | "dynamicWorld" | "texture" | "addon";

/** The package name a writer is given: the run's, or the texture pack's own. */
export type WriterNaming = "run" | "texture";

export interface WriterStep {
  writer: WriterName;
  toastId: string;
  naming: WriterNaming;
}

/** Which art records a run hands its writers as pack icons. */
export type IconRule = "none" | "addonPacks" | "worldAndPacks";

export type FormCheck = "skin" | "world" | "dynamicWorld" | "worldOrDynamic" | "texture" | "addon" | "versions";

export type MessageList = "world" | "skin" | "resourcePack" | "mashup" | "addon";

export interface PackComposition {
  writers: (project: Project) => WriterStep[];
  icons: IconRule;
  /** Packaged with every folder named "db" left out. */
  dynamic: boolean;
  /** The form checks, in the order a run takes them. */
  checks: readonly FormCheck[];
  messages: MessageList;
}

const step = (writer: WriterName, toastId: string, naming: WriterNaming = "run"): WriterStep => ({
  writer,
  toastId,
  naming,
});
const fixed =
  (...steps: WriterStep[]) =>
  () =>
    steps;

export const PACK_COMPOSITION: { readonly [T in PackType]: PackComposition | null } = {
  [PackType.NONE]: null,
  [PackType.SKIN]: {
    writers: fixed(step("skin", "skin-pack-error")),
    icons: "none",
    dynamic: false,
    checks: ["skin"],
    messages: "skin",
  },
  [PackType.WORLD]: {
    writers: fixed(step("world", "world-pack-error")),
    icons: "worldAndPacks",
    dynamic: false,
    checks: ["world"],
    messages: "world",
  },
  [PackType.WORLD_SKIN]: {
    writers: fixed(step("world", "world-pack-error"), step("skin", "skin-pack-error")),
    icons: "worldAndPacks",
    dynamic: false,
    // The world's forms only; what the skin writer needs to write is looked at by the versions check.
    checks: ["world", "versions"],
    messages: "world",
  },
  [PackType.WORLD_TEXTURE]: {
    writers: fixed(step("world", "world-pack-error"), step("texture", "world-texture-pack-error", "texture")),
    icons: "worldAndPacks",
    dynamic: false,
    checks: ["world", "texture"],
    messages: "world",
  },
  [PackType.DYNAMIC_WORLD]: {
    writers: fixed(step("dynamicWorld", "dynamic-world-pack-error")),
    icons: "worldAndPacks",
    dynamic: true,
    checks: ["dynamicWorld"],
    messages: "world",
  },
  [PackType.ADD_ON]: {
    writers: fixed(step("addon", "addOn-pack-error")),
    icons: "addonPacks",
    dynamic: false,
    checks: ["addon"],
    messages: "addon",
  },
  [PackType.DYNAMIC_WORLD_SKIN]: {
    writers: fixed(step("dynamicWorld", "dynamic-world-skin-pack-error"), step("skin", "skin-pack-error")),
    icons: "worldAndPacks",
    dynamic: true,
    checks: ["dynamicWorld", "versions"],
    messages: "world",
  },
  [PackType.DYNAMIC_WORLD_TEXTURE]: {
    writers: fixed(
      step("dynamicWorld", "dynamic-world-skin-pack-error"),
      step("texture", "dynamic-world-texture-pack-error", "texture"),
    ),
    icons: "worldAndPacks",
    dynamic: true,
    checks: ["dynamicWorld", "texture"],
    messages: "world",
  },
  [PackType.TEXTURE_PACK]: {
    writers: fixed(step("texture", "texture-pack-error", "texture")),
    icons: "none",
    dynamic: false,
    checks: ["texture"],
    messages: "resourcePack",
  },
  [PackType.TEXTURE_SKIN]: {
    writers: fixed(step("skin", "skin-pack-error"), step("texture", "texture-skin-pack-error", "texture")),
    icons: "none",
    dynamic: false,
    checks: ["skin", "texture"],
    messages: "resourcePack",
  },
  [PackType.MASHUP]: {
    writers: (project) => [
      step("skin", "skin-pack-error"),
      step("texture", "texture-skin-pack-error", "texture"),
      project.worldPack ? step("world", "world-pack-error") : step("dynamicWorld", "dynamic-world-pack-error"),
    ],
    icons: "worldAndPacks",
    dynamic: false,
    checks: ["skin", "worldOrDynamic", "texture"],
    messages: "mashup",
  },
};

export const compositionOf = (packType: string | null | undefined): PackComposition | null =>
  (PACK_COMPOSITION as Record<string, PackComposition | null>)[packType ?? ""] ?? null;

export interface PackIcons {
  worldIcon: ArtRecord | null;
  resourcePackIcon: ArtRecord | null;
  behaviorPackIcon: ArtRecord | null;
}

/** The icons a run hands the writers of its pack type. */
export function iconsFor(rule: IconRule, arts: Arts): PackIcons {
  return {
    worldIcon: rule === "worldAndPacks" ? (arts.worldIcon ?? null) : null,
    resourcePackIcon: rule === "none" ? null : (arts.resourcePackIcon ?? null),
    behaviorPackIcon: rule === "none" ? null : (arts.behaviorPackIcon ?? null),
  };
}

/** `package_pack`'s "excludedFolders": a dynamic world's "db" is made by the game, not shipped. */
export function excludedFoldersFor(project: Project): string[] | undefined {
  const dynamicMashup =
    project.packType === PackType.MASHUP && project.worldPack == null && project.dynamicWorldPack != null;
  return compositionOf(project.packType)?.dynamic || dynamicMashup ? ["db"] : undefined;
}
