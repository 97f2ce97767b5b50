// The operations the pack pages change the open project with: texts, form values, removing a
// loaded pack, and the skin shown in the viewer with the skin list kept in step with its files.
import { failureText } from "@/lib/errors";
import { skinsJson } from "@/lib/manifests/skinList";
import { joinPath } from "@/lib/paths";
import {
  changePackText,
  dropTranslationAt,
  isInsideFolder,
  nameTranslationAt,
  nameTranslationHolds,
  sameSkinRecord,
  skinPosition,
  uniqueSkinName,
} from "@/lib/project/editing";
import { projectOutFolder } from "@/lib/project/folders";
import {
  DEFAULT_ADDON_PACK,
  DEFAULT_DYNAMIC_WORLD_PACK,
  DEFAULT_TEXTURE_PACK,
  DEFAULT_WORLD_PACK,
  type PackContent,
  type Project,
  type SkinRecord,
  type WorldPack,
} from "@/lib/project/model";
import { getProjectNameFormatted } from "@/lib/project/naming";
import { fs, isDesktopShell } from "@/lib/shell";
import { STEVE_SKIN } from "@/lib/skins/defaultSkins";
import type { AppStore, Slice } from "./types";

export interface SkinViewerOptions {
  model: "default" | "slim";
  pixelRatio: "match-device" | number;
  background: string;
}

export type ResetTarget = "WORLD" | "DYNAMIC_WORLD" | "BEHAVIOR_PACK" | "RESOURCE_PACK";

export interface EditingSlice {
  /** The skin the viewer shows. */
  skin: SkinRecord;
  skinOptions: SkinViewerOptions;
  viewer: unknown;
  editingSkin: SkinRecord | null;
  updateTextName: (kind: string, name: string) => void;
  updateTextDescription: (kind: string, description: string, fallbackIndex?: number) => void;
  updateWorldPackProps: (fields: Partial<WorldPack>) => void;
  updateResourcePackProps: (fields: Partial<PackContent>, kind: "ADDON" | "TEXTURE_PACK") => void;
  updateBehaviorPackProps: (fields: Partial<PackContent>, kind: "ADDON") => void;
  resetTexture: () => Promise<boolean>;
  resetWorld: (what: ResetTarget) => Promise<boolean>;
  updateSkin: (skin: SkinRecord) => void;
  setEditingSkin: (skin: SkinRecord | null) => void;
  refreshSkinsJson: () => Promise<void>;
  updateSkinFile: (skin: SkinRecord, remove: boolean) => Promise<void>;
  importImageFile: (path: string) => Promise<File | null>;
}

/** The viewer as a session starts and after every reset. */
export const skinSessionState = (): Pick<AppStore, "skin" | "skinOptions" | "viewer" | "editingSkin"> => ({
  skin: { ...STEVE_SKIN },
  skinOptions: { model: "slim", pixelRatio: "match-device", background: "#17181C" },
  viewer: null,
  editingSkin: null,
});

const WORLD_TYPES = new Set(["world", "world_skin", "world_texture"]);
const DYNAMIC_WORLD_TYPES = new Set(["dynamic_world", "dynamic_world_skin", "dynamic_world_texture"]);

function worldFieldOf(project: Project): "worldPack" | "dynamicWorldPack" | "addonPack" {
  if (project.packType === "add_on") return "addonPack";
  if (
    DYNAMIC_WORLD_TYPES.has(project.packType) ||
    (project.packType === "mashup" && project.dynamicWorldPack && !project.worldPack)
  )
    return "dynamicWorldPack";
  if (WORLD_TYPES.has(project.packType) || project.worldPack) return "worldPack";
  return project.dynamicWorldPack ? "dynamicWorldPack" : "worldPack";
}

export const createEditingSlice: Slice<EditingSlice> = () => (set, get) => {
  /** A folder inside the project's "out" folder, or null for one that would lead out of it. */
  async function outFolder(project: Project, relative: string): Promise<string | null> {
    const out = await projectOutFolder(project.uuid);
    const folder = joinPath(out, relative) + "/";
    return isInsideFolder(folder, out) ? folder : null;
  }

  /** Removes a folder of the project's tree, once no run works on it. */
  async function removeQuietly(project: Project, folder: string | null): Promise<void> {
    if (!folder) return;
    await get().writeIntoTree(project.uuid, async () => {
      try {
        if (await fs.exists(folder)) await fs.remove(folder, { recursive: true });
      } catch {
        // A folder that will not go is left; the record no longer points at it.
      }
    });
  }

  /** Writes "skins.json" from the skin list as it is when the write runs, which may be after a run. */
  async function writeSkinsJson(projectUuid: string): Promise<void> {
    if (!isDesktopShell()) return;
    await get().writeIntoTree(projectUuid, async () => {
      const project = get().project;
      if (project?.uuid !== projectUuid || !project.skinPack) return;
      const name = getProjectNameFormatted(project, null);
      try {
        // A pack whose skins were only added on the page has no folder yet: it is first written by a run.
        const folder = joinPath(await projectOutFolder(project.uuid), "Content", "skin_pack");
        await fs.mkdir(folder, { recursive: true });
        await fs.writeTextFile(
          joinPath(folder, "skins.json"),
          skinsJson(project.skinPack.skinList, name, project.skinPack.skinsJSON),
        );
      } catch (failure) {
        get().addError("[write] [skinsJson] → Error saving skins.json", failureText(failure));
        get().notify.error("Error saving skins.json", { closeButton: true, id: "dynamic-world-texture-pack-error" });
      }
    });
  }

  /**
   * Removes the image of a skin taken out of the list, once no run works on the tree, unless a
   * skin of the list then owns that file. An image a run wrote for it meanwhile is the next run's
   * to remove.
   */
  async function removeSkinImage(projectUuid: string, removed: SkinRecord): Promise<void> {
    await get().writeIntoTree(projectUuid, async () => {
      const out = await projectOutFolder(projectUuid);
      const list = get().project?.uuid === projectUuid ? (get().project?.skinPack?.skinList ?? []) : [];
      if (!isInsideFolder(removed.file_path, out) || list.some((skin) => skin.file_path === removed.file_path)) return;
      await fs.remove(removed.file_path).catch(() => undefined);
    });
  }

  function changeText(
    label: string,
    field: "packName" | "packDescription",
    kind: string,
    value: string,
    fallbackIndex?: number,
  ): void {
    const project = get().project;
    if (!project || kind === "NONE") return;
    get().addDebug(label, kind, value);
    const change = changePackText(project, kind, field, value, fallbackIndex);
    if (change.ok) return get().setProject({ ...change.project });
    if (change.invalidKind) return get().addDebug("|INVALID TEXT TYPE|", kind);
    throw new Error(change.message);
  }

  return {
    ...skinSessionState(),
    updateTextName: (kind, name) => changeText("|UPDATING TEXT NAME|", "packName", kind, name),
    updateTextDescription: (kind, description, fallbackIndex) =>
      changeText("|UPDATING TEXT DESCRIPTION|", "packDescription", kind, description, fallbackIndex),

    updateWorldPackProps: (fields) => {
      const project = get().project;
      if (!project) return;
      const field = project.worldPack ? "worldPack" : "dynamicWorldPack";
      const world = project[field];
      if (!world) return;
      get().setProject({ ...project, [field]: { ...world, ...fields } });
    },

    updateResourcePackProps: (fields, kind) => {
      const project = get().project;
      if (kind === "ADDON" && project?.addonPack)
        get().setProject({
          ...project,
          addonPack: { ...project.addonPack, resourcePack: { ...project.addonPack.resourcePack, ...fields } },
        });
      else if (kind === "TEXTURE_PACK" && project?.texturePack)
        get().setProject({ ...project, texturePack: { ...project.texturePack, ...fields } });
    },

    updateBehaviorPackProps: (fields, kind) => {
      const project = get().project;
      if (kind === "ADDON" && project?.addonPack)
        get().setProject({
          ...project,
          addonPack: { ...project.addonPack, behaviorPack: { ...project.addonPack.behaviorPack, ...fields } },
        });
    },

    resetTexture: async () => {
      const project = get().project;
      if (!project) return false;
      const folder = isDesktopShell()
        ? await outFolder(project, project.texturePack?.filePath || "Content/resource_packs")
        : null;
      const fresh = DEFAULT_TEXTURE_PACK();
      fresh.manifest = { ...fresh.manifest, header: { ...fresh.manifest.header, version: [] } };
      get().updateProject((open) => ({ ...open, texturePack: fresh, arts: { ...open.arts, textureIcon: null } }));
      await removeQuietly(project, folder);
      return true;
    },

    resetWorld: async (what) => {
      const project = get().project;
      if (!project) return false;
      const field = worldFieldOf(project);
      if (what === "WORLD" || what === "DYNAMIC_WORLD") {
        const worldField = what === "WORLD" ? "worldPack" : "dynamicWorldPack";
        // The icons' files and image addresses go with the world, and before it is stored, so a
        // late icon change cannot bring back what was removed.
        await Promise.all(
          (["worldIcon", "resourcePackIcon", "behaviorPackIcon"] as const).map((kind) => get().deleteArt(kind)),
        );
        if (isDesktopShell()) await removeQuietly(project, await outFolder(project, "Content/world_template"));
        const empty = (what === "WORLD" ? DEFAULT_WORLD_PACK : DEFAULT_DYNAMIC_WORLD_PACK)() as Partial<WorldPack>;
        delete empty.world;
        delete empty.behaviorPack;
        delete empty.resourcePack;
        get().updateProject((open) => ({
          ...open,
          [worldField]: empty,
          arts: { ...open.arts, worldIcon: null, resourcePackIcon: null, behaviorPackIcon: null },
        }));
        return true;
      }
      const part = what === "BEHAVIOR_PACK" ? "behaviorPack" : "resourcePack";
      const icon = what === "BEHAVIOR_PACK" ? "behaviorPackIcon" : "resourcePackIcon";
      const holder = project[field] as { behaviorPack?: PackContent; resourcePack?: PackContent } | null;
      const own = holder?.[part]?.filePath;
      const fallback =
        field === "addonPack"
          ? `Content/${part === "behaviorPack" ? "behavior_packs" : "resource_packs"}`
          : `Content/world_template/${part === "behaviorPack" ? "behavior_packs" : "resource_packs"}`;
      await get().deleteArt(icon);
      if (field !== "addonPack" && part === "behaviorPack") get().addInfo("WORLD BP PATH", own);
      if (isDesktopShell()) await removeQuietly(project, await outFolder(project, own || fallback));
      get().updateProject((open) => {
        const defaults = (field === "addonPack"
          ? DEFAULT_ADDON_PACK
          : field === "worldPack"
            ? DEFAULT_WORLD_PACK
            : DEFAULT_DYNAMIC_WORLD_PACK)() as unknown as Record<string, unknown>;
        const rest: Record<string, unknown> = { ...defaults, ...(open[field] ?? {}) };
        delete rest[part];
        return { ...open, [field]: rest, arts: { ...open.arts, [icon]: null } };
      });
      return true;
    },

    updateSkin: (skin) => {
      const project = get().project;
      const pack = project?.skinPack;
      if (!project || !pack) return;
      let shown = skin;
      let changed = project;
      try {
        // Pages pass copies, so the entry is found by its image address; an empty address names no entry.
        const position = skin.url_blob_path
          ? pack.skinList.findIndex((entry) => entry.url_blob_path === skin.url_blob_path)
          : -1;
        if (position !== -1) {
          const stored = pack.skinList[position]!;
          // An imported skin is known by its pack's key, whatever it is named: its name is the
          // pack's, or the creator's, as given.
          const others = stored.skins_json_entry ? [] : pack.skinList.filter((_, at) => at !== position);
          const name = uniqueSkinName(skin.name, others, stored.name || "Skin");
          shown = name === skin.name ? skin : { ...skin, name };
          // Showing a skin as it is stored changes nothing: the project is not published again,
          // which would have every page that follows it work through all of its skins.
          if (sameSkinRecord(shown, stored) && nameTranslationHolds(pack.texts, position, shown.name)) {
            set({ skin: shown });
            return;
          }
          const skinList = pack.skinList.map((entry, at) => (at === position ? shown : entry));
          changed = {
            ...project,
            skinPack: { ...pack, skinList, texts: nameTranslationAt(pack.texts, position, shown.name) },
          };
        }
      } catch (failure) {
        get().addError(
          "[modifySkin] [updateSkin] → Found New Error while changing the Skin | ",
          skin,
          "| error message: ",
          failure,
        );
      }
      set({ skin: shown });
      get().setProject({ ...changed });
    },

    setEditingSkin: (editingSkin) => set({ editingSkin }),

    refreshSkinsJson: async () => {
      const project = get().project;
      if (project?.skinPack?.skinList) await writeSkinsJson(project.uuid);
    },

    updateSkinFile: async (skin, remove) => {
      const project = get().project;
      if (!isDesktopShell() || !project || !remove) return;
      const pack = project.skinPack;
      if (!pack || pack.skinList.length === 0) {
        get().updateSkin({ ...get().skin, model: "default", name: "", price: "paid" });
        get().updateProject((open) =>
          open.skinPack ? { ...open, skinPack: { ...open.skinPack, skinResolution: null } } : open,
        );
        return;
      }
      // Looked up in the list as it is now, so a reorder that ran meanwhile cannot shift the delete.
      const at = skinPosition(pack.skinList, skin);
      if (at === -1) return;
      const removed = pack.skinList[at]!;
      if (removed.url_blob_path.startsWith("blob:") && typeof URL.revokeObjectURL === "function")
        URL.revokeObjectURL(removed.url_blob_path);
      // The list changes at once; its files follow when no run works on the tree.
      const list = pack.skinList.filter((_, index) => index !== at);
      get().setProject({
        ...project,
        skinPack: {
          ...pack,
          skinList: list,
          texts: dropTranslationAt(pack.texts, at),
          skinResolution: list.length === 0 ? null : pack.skinResolution,
        },
      });
      await removeSkinImage(project.uuid, removed);
      await writeSkinsJson(project.uuid);
      const shown = get().skin;
      const stillShown = skinPosition([removed], shown) === -1;
      get().updateSkin(stillShown ? shown : list.length === 0 ? { ...STEVE_SKIN } : list[0]!);
      void get()
        .saveAllData()
        .catch((failure: unknown) => get().addError("[save] [updateSkinFile] → Saving failed", failure));
    },

    importImageFile: async (path) => {
      try {
        const bytes = await fs.readFile(path);
        const name = path.slice(path.lastIndexOf("/") + 1);
        return new File([bytes as BlobPart], name, { type: imageTypeOf(name, bytes) });
      } catch (failure) {
        get().addError("[read] [importImageFile] → Error reading file", failure);
        return null;
      }
    },
  };
};

/** An image's type from its first bytes, else its extension; a file is never typed by guesswork as PNG. */
export function imageTypeOf(name: string, bytes: Uint8Array): string {
  const starts = (...signature: number[]) => signature.every((byte, at) => bytes[at] === byte);
  if (starts(0x89, 0x50, 0x4e, 0x47)) return "image/png";
  if (starts(0xff, 0xd8, 0xff)) return "image/jpeg";
  if (starts(0x38, 0x42, 0x50, 0x53)) return "image/vnd.adobe.photoshop";
  const extension = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
  return (
    { png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", psd: "image/vnd.adobe.photoshop" }[extension] ??
    "application/octet-stream"
  );
}
