// The pack writers: each writes one pack kind of the project into the package tree ("out") and
// answers a StepResult. Archives are unpacked before any fixed file is written, so no unpack
// overwrites a manifest, an icon or a language file; a write or unpack that fails fails the
// writer's step, also in a run of an unfinished package, where only missing inputs are passed over.
import { failureCause } from "@/lib/failureCause";
import { failureText } from "@/lib/failureText";
import {
  addonManifest,
  heldManifest,
  skinPackManifest,
  texturePackManifest,
  worldPackList,
} from "@/lib/manifests/packFiles";
import { fixAddonPackManifests, fixWorldPackManifests } from "@/lib/manifests/packManifests";
import { ownSkinGeometry, skinListNames, skinsJson, type ListedSkinNames } from "@/lib/manifests/skinList";
import { fillDefaultTexts, levelName, namedInLangFiles } from "@/lib/manifests/texts";
import { assignPackUuids, type UuidSource } from "@/lib/manifests/uuids";
import type { ArtRecord, PackContent, Project, SkinRecord, WorldPack } from "@/lib/project/model";
import { isInsideFolder } from "@/lib/project/editing";
import { isDesktopShell, fs } from "@/lib/shell";
import { loadMasks, type MaskSet } from "@/lib/skins/masks";
import { processSkin } from "@/lib/skins/skinImage";
import { failed, succeeded, type Built, type StepResult } from "@/lib/stepResult";
import { unpackPackFile } from "./archives";
import { CLEAN_UP_FAILED, clearUnnecesaryDirectories } from "./cleanup";
import { writeLangFiles, type LangFilesOf } from "./langFiles";
import type { Ledger } from "./ledger";
import { settleRenamedTextureFolder, textureFolderName } from "./textureFolder";
import { bytesOf, guarded, outFolderOf, packFolderName, safeSegment, Tree, type Logger } from "./tree";

export interface WriterDependencies {
  /** The project's "out" folder; found from the project's identifier when left out. */
  outPath?: string;
  /** Where missing or broken UUIDs come from; any it cannot give are made locally. */
  uuids?: UuidSource;
  /** The run's record of the files it writes, shared by its writers. */
  written?: Set<string>;
  /** What earlier runs wrote; a folder none of them wrote is an import's or the creator's. */
  earlierRuns?: Ledger;
  masks?: MaskSet;
}

/** Raises the run's error flag; the message names the step whose single file failed. */
type SetError = (value: boolean, message?: string) => void;

export const WRITER_MESSAGES = {
  skinFiles: "pack.errors.packaging.failedToSaveSkinFiles",
  skinJson: "pack.errors.packaging.failedToSaveSkinJSON",
  skinManifest: "pack.errors.packaging.failedToSaveSkinManifestJSON",
  skinTexts: "pack.errors.packaging.failedToSaveSkinTexts",
  worldFile: "pack.errors.packaging.failedToSaveWorldFile",
  resourcePackFile: "pack.errors.packaging.failedToSaveResourcePackFile",
  behaviorPackFile: "pack.errors.packaging.failedToSaveBehaviorPackFile",
  textureManifest: "pack.errors.packaging.failedToSaveTextureManifestJSON",
  textureTexts: "pack.errors.packaging.failedToSaveTextureTexts",
  cleanUp: CLEAN_UP_FAILED,
} as const;

const noUuids: UuidSource = async () => [];

/** Runs a step's file work; a throw becomes the step's failure, logged with its tag. */
async function step(
  message: string,
  logError: Logger,
  tag: string,
  work: () => Promise<StepResult | void>,
): Promise<StepResult> {
  try {
    return (await work()) ?? succeeded;
  } catch (error) {
    logError(`${tag} → ${failureText(error)}`);
    // A disk that refuses every write (full, read-only, not ours) is what the creator must mend,
    // not the file that happened to meet it first.
    const cause = failureCause(error);
    return failed(cause && !cause.values ? cause.key : message);
  }
}

/** Runs the steps in order; the first that fails answers for the run. */
async function runSteps(
  steps: [string, () => Promise<StepResult | void>][],
  logError: Logger,
  tag: string,
): Promise<StepResult> {
  for (const [message, work] of steps) {
    const result = await step(message, logError, tag, work);
    if (!result.success) return result;
  }
  return succeeded;
}

async function artFolders(tree: Tree): Promise<void> {
  for (const top of ["Marketing Art", "Store Art"]) await tree.folder(top);
}

/**
 * Writes an icon; true when it went in. A missing icon is logged and raises the error flag in a
 * normal run (the package is still made), and is passed over in an unfinished one.
 */
async function saveIcon(
  tree: Tree,
  icon: ArtRecord | null | undefined,
  target: string,
  logError: Logger,
  setError: SetError,
  unfinished: boolean,
  missingLog?: string,
): Promise<void> {
  const file = icon?.file;
  if (!(file instanceof Blob)) {
    if (!unfinished) {
      logError(missingLog ?? `Icon file is null at ${target}`);
      setError(true);
    }
    return;
  }
  const bytes = await bytesOf(file);
  await fs.remove(target).catch(() => undefined);
  await tree.write(target, bytes);
}

/** A built file, or a failure: refused in a normal run; in an unfinished one the file is left out. */
async function writeBuilt(tree: Tree, path: string, made: Built<string>, unfinished: boolean): Promise<StepResult> {
  if (!made.success) return unfinished ? succeeded : made;
  await tree.write(path, made.value);
  return succeeded;
}

// ---- skin pack ----

async function skinBytes(skin: SkinRecord, tree: Tree, target: string): Promise<Uint8Array | undefined> {
  if (skin.file instanceof Blob) return bytesOf(skin.file);
  // A skin an import put into the tree may carry no bytes in the page; its file is its source.
  for (const path of [skin.file_path, target]) {
    if (path && isInsideFolder(path, tree.out) && (await tree.exists(path))) return fs.readFile(path);
  }
  return undefined;
}

async function writeSkins(
  tree: Tree,
  folder: string,
  skins: SkinRecord[],
  names: readonly ListedSkinNames[],
  masks: MaskSet,
  logError: Logger,
  unfinished: boolean,
): Promise<StepResult> {
  for (const [index, skin] of skins.entries()) {
    const name = names[index]!.texture;
    if (safeSegment(name) !== name) throw new Error(`the skin ${skin.name} has no usable file name`);
    const target = `${folder}/${name}`;
    const bytes = await skinBytes(skin, tree, target);
    if (!bytes) {
      if (unfinished) continue;
      logError(`[saveSkins] [packageSkinPack] → The skin ${skin.name} has no image`);
      return failed(WRITER_MESSAGES.skinFiles);
    }
    // A skin of its own geometry lays its texture out as that geometry does, not as the
    // humanoid masks do: it goes as the pack had it.
    if (ownSkinGeometry(skin)) {
      await tree.write(target, bytes);
      skin.file_path = target;
      continue;
    }
    const processed = processSkin(bytes, skin.model, masks);
    if (!processed.ok) {
      logError(
        `[saveSkins] [packageSkinPack] → The skin ${skin.name} cannot be packaged${processed.detail ? ` | ${processed.detail}` : ""}`,
      );
      if (unfinished) continue;
      return failed(processed.message);
    }
    await tree.write(target, processed.png);
    skin.file_path = target;
  }
  return succeeded;
}

async function packageSkinPackUnguarded(
  project: Project | null,
  logError: Logger,
  logInfo: Logger,
  packageName: string,
  setPackagingError: SetError,
  unfinished = false,
  dependencies: WriterDependencies = {},
): Promise<StepResult> {
  const pack = project?.skinPack;
  if (!isDesktopShell() || !project || !pack) return failed("Project or Skin Pack is null");
  const name = safeSegment(packageName);
  const tree = new Tree(await outFolderOf(project, dependencies.outPath), dependencies.written);
  const tag = "[packaging] [packageSkinPack]";
  const folder = tree.at("Content", "skin_pack");
  const names = skinListNames(pack.skinList);
  const steps: [string, () => Promise<StepResult | void>][] = [
    [
      WRITER_MESSAGES.skinFiles,
      async () => {
        await artFolders(tree);
        await tree.folder("Content", "skin_pack", "texts");
        await assignPackUuids(project, dependencies.uuids ?? noUuids);
        const skins = await writeSkins(
          tree,
          folder,
          pack.skinList,
          names,
          dependencies.masks ?? loadMasks(),
          logError,
          unfinished,
        );
        if (!skins.success) return skins;
      },
    ],
    [
      WRITER_MESSAGES.skinJson,
      () => tree.write(`${folder}/skins.json`, skinsJson(pack.skinList, name, pack.skinsJSON)),
    ],
    [
      WRITER_MESSAGES.skinManifest,
      async () => writeBuilt(tree, `${folder}/manifest.json`, skinPackManifest(pack, name), unfinished),
    ],
    [
      WRITER_MESSAGES.skinTexts,
      () =>
        writeLangFiles(tree, `${folder}/texts`, pack.texts, {
          form: "skin",
          packageName: name,
          skins: pack.skinList,
        }),
    ],
  ];
  logInfo(`${tag} → Writing the skin pack ${name}`);
  const result = await runSteps(steps, logError, tag);
  if (!result.success) return result;
  await clearUnnecesaryDirectories(tree.out, logError, setPackagingError);
  return succeeded;
}

// ---- texture pack ----

async function packageTexturePackUnguarded(
  project: Project | null,
  logError: Logger,
  logInfo: Logger,
  packageName: string,
  setPackagingError: SetError,
  unfinished = false,
  dependencies: WriterDependencies = {},
): Promise<StepResult> {
  const pack = project?.texturePack;
  if (!isDesktopShell() || !project || !pack) return failed("Project or Texture Pack is null");
  fillDefaultTexts(pack.texts, pack.manifest.header?.name, pack.manifest.header?.description);
  const tree = new Tree(await outFolderOf(project, dependencies.outPath), dependencies.written);
  const tag = "[packaging] [packageTexturePack]";
  const name = textureFolderName(pack, packageName);
  const folder = tree.at("Content", "resource_packs", name);
  logInfo(`${tag} → Writing the texture pack ${name}`);
  const steps: [string, () => Promise<StepResult | void>][] = [
    [
      WRITER_MESSAGES.resourcePackFile,
      async () => {
        await assignPackUuids(project, dependencies.uuids ?? noUuids);
        await settleRenamedTextureFolder(tree, pack, name, dependencies.earlierRuns ?? new Map());
        await artFolders(tree);
        await tree.folder("Content", "resource_packs", name, "texts");
        const setError = (value: boolean) => setPackagingError(value, WRITER_MESSAGES.resourcePackFile);
        await saveIcon(
          tree,
          project.arts.textureIcon,
          `${folder}/pack_icon.png`,
          logError,
          setError,
          unfinished,
          `${tag} → Failed to save the Texture Icon`,
        );
      },
    ],
    [
      WRITER_MESSAGES.textureManifest,
      () => writeBuilt(tree, `${folder}/manifest.json`, texturePackManifest(pack), unfinished),
    ],
    [
      WRITER_MESSAGES.textureTexts,
      () =>
        writeLangFiles(tree, `${folder}/texts`, pack.texts, {
          form: "texture",
          named: namedInLangFiles(pack.manifest.header),
        }),
    ],
  ];
  const result = await runSteps(steps, logError, tag);
  if (!result.success) return result;
  await clearUnnecesaryDirectories(tree.out, logError, setPackagingError);
  return succeeded;
}

// ---- worlds and add-ons ----

const PACK_LANG: LangFilesOf = { form: "pack" };

interface PackPart {
  pack: PackContent;
  folder: string;
  message: string;
  icon: ArtRecord | null | undefined;
  iconName: string;
  /** The manifest file, or a failure when its versions cannot be written. */
  manifest: () => Built<string>;
  lang: LangFilesOf;
  extra?: (tree: Tree) => Promise<StepResult>;
}

async function unpackParts(tree: Tree, parts: PackPart[], logError: Logger, tag: string): Promise<StepResult> {
  for (const part of parts) {
    await fs.mkdir(part.folder, { recursive: true });
    if (!(await unpackPackFile(tree, part.pack.file, part.folder, logError, tag))) return failed(part.message);
  }
  return succeeded;
}

async function writePartFiles(
  tree: Tree,
  part: PackPart,
  logError: Logger,
  setPackagingError: SetError,
  unfinished: boolean,
  tag: string,
  manifestsUsable: boolean,
): Promise<StepResult> {
  const setError = (value: boolean) => setPackagingError(value, part.message);
  return step(part.message, logError, tag, async () => {
    await saveIcon(tree, part.icon, `${part.folder}/${part.iconName}`, logError, setError, unfinished);
    if (manifestsUsable) {
      const manifest = await writeBuilt(tree, `${part.folder}/manifest.json`, part.manifest(), unfinished);
      if (!manifest.success) return manifest;
    }
    await writeLangFiles(tree, `${part.folder}/texts`, part.pack.texts ?? [], part.lang);
    if (part.extra) return part.extra(tree);
  });
}

const worldPackFolder = (tree: Tree, kind: "behavior_packs" | "resource_packs", pack: PackContent) =>
  tree.at("Content", "world_template", kind, packFolderName(pack.folderName));

function worldParts(
  tree: Tree,
  pack: WorldPack,
  icons: [ArtRecord | null | undefined, ArtRecord | null | undefined, ArtRecord | null | undefined],
  logError: Logger,
  setError: SetError,
  unfinished: boolean,
  tag: string,
): PackPart[] {
  const [worldIcon, resourcePackIcon, behaviorPackIcon] = icons;
  const world = pack.world;
  const worldFolder = tree.at("Content", "world_template");
  const parts: PackPart[] = [
    {
      pack: world,
      folder: worldFolder,
      message: WRITER_MESSAGES.worldFile,
      icon: worldIcon,
      iconName: "world_icon.jpeg",
      manifest: () => ({ success: true, value: heldManifest(world.manifest) }),
      lang: PACK_LANG,
      extra: async (inTree) => {
        for (const [held, kind, file] of [
          [pack.resourcePack, "resource", "world_resource_packs.json"],
          [pack.behaviorPack, "behavior", "world_behavior_packs.json"],
        ] as const) {
          if (!held) continue;
          // The list the world brought names every pack it uses, not only the one the project edits.
          const path = `${worldFolder}/${file}`;
          const brought = (await inTree.exists(path)) ? await fs.readTextFile(path) : undefined;
          const written = await writeBuilt(inTree, path, worldPackList(held, kind, brought), unfinished);
          if (!written.success) return written;
        }
        const name = levelName(world.texts ?? []);
        if (name.trim() === "") {
          if (!unfinished) {
            logError(`${tag} → The world has no name for levelname.txt`);
            setError(true, WRITER_MESSAGES.worldFile);
          }
          return succeeded;
        }
        await inTree.write(`${worldFolder}/levelname.txt`, name);
        return succeeded;
      },
    },
  ];
  if (pack.resourcePack) {
    const resource = pack.resourcePack;
    parts.push({
      pack: resource,
      folder: worldPackFolder(tree, "resource_packs", resource),
      message: WRITER_MESSAGES.resourcePackFile,
      icon: resourcePackIcon,
      iconName: "pack_icon.png",
      manifest: () => ({ success: true, value: heldManifest(resource.manifest) }),
      lang: PACK_LANG,
    });
  }
  if (pack.behaviorPack) {
    const behavior = pack.behaviorPack;
    parts.push({
      pack: behavior,
      folder: worldPackFolder(tree, "behavior_packs", behavior),
      message: WRITER_MESSAGES.behaviorPackFile,
      icon: behaviorPackIcon,
      iconName: "pack_icon.png",
      manifest: () => ({ success: true, value: heldManifest(behavior.manifest) }),
      lang: PACK_LANG,
    });
  }
  return parts;
}

type Icon = ArtRecord | null | undefined;

// After the preparing step: every part's archive unpacked first, then every part's fixed files.
async function writeParts(
  tree: Tree,
  parts: PackPart[],
  prepared: StepResult,
  logError: Logger,
  setPackagingError: SetError,
  unfinished: boolean,
  tag: string,
  manifestsUsable: boolean,
): Promise<StepResult> {
  let answer = prepared.success ? await unpackParts(tree, parts, logError, tag) : prepared;
  for (const part of parts) {
    if (!answer.success) break;
    answer = await writePartFiles(tree, part, logError, setPackagingError, unfinished, tag, manifestsUsable);
  }
  return answer;
}

async function writeWorldKindUnguarded(
  field: "worldPack" | "dynamicWorldPack",
  project: Project | null,
  setPackagingError: SetError,
  icons: [Icon, Icon, Icon],
  logError: Logger,
  logInfo: Logger,
  unfinished: boolean,
  dependencies: WriterDependencies,
): Promise<StepResult> {
  const dynamic = field === "dynamicWorldPack";
  const tag = dynamic ? "[packaging] [packageDynamicWorldPack]" : "[packaging] [packageWorldPack]";
  const pack = project?.[field];
  if (!isDesktopShell() || !project || (!pack && !unfinished))
    return failed(dynamic ? "Project or Dynamic World Pack is null" : "Project or World Pack is null");
  if (!pack?.world) return failed(dynamic ? "bw.dynamicWorldPackNotFound" : "bw.worldPackNotFound", "error");
  const tree = new Tree(await outFolderOf(project, dependencies.outPath), dependencies.written);
  const header = pack.world.manifest.header ?? {};
  fillDefaultTexts(pack.world.texts ?? [], header.name, header.description);
  logInfo(`${tag} → Writing the world`);
  const parts = worldParts(tree, pack, icons, logError, setPackagingError, unfinished, tag);
  let manifestsUsable = true;
  const prepared = await step(WRITER_MESSAGES.worldFile, logError, tag, async () => {
    await artFolders(tree);
    await tree.folder("Content", "world_template");
    await assignPackUuids(project, dependencies.uuids ?? noUuids);
    const fixed = fixWorldPackManifests(pack);
    if (!fixed.success) {
      if (!unfinished) return fixed;
      manifestsUsable = false;
    }
  });
  const answer = await writeParts(tree, parts, prepared, logError, setPackagingError, unfinished, tag, manifestsUsable);
  if (!dynamic || answer.success) await clearUnnecesaryDirectories(tree.out, logError, setPackagingError);
  return answer;
}

export function packageWorldPack(
  project: Project | null,
  setPackagingError: SetError,
  worldIcon: Icon,
  resourcePackIcon: Icon,
  behaviorPackIcon: Icon,
  logError: Logger,
  logInfo: Logger,
  unfinished = false,
  dependencies: WriterDependencies = {},
): Promise<StepResult> {
  return writeWorldKind(
    "worldPack",
    project,
    setPackagingError,
    [worldIcon, resourcePackIcon, behaviorPackIcon],
    logError,
    logInfo,
    unfinished,
    dependencies,
  );
}

export function packageDynamicWorldPack(
  project: Project | null,
  setPackagingError: SetError,
  worldIcon: Icon,
  resourcePackIcon: Icon,
  behaviorPackIcon: Icon,
  logError: Logger,
  logInfo: Logger,
  unfinished = false,
  dependencies: WriterDependencies = {},
): Promise<StepResult> {
  return writeWorldKind(
    "dynamicWorldPack",
    project,
    setPackagingError,
    [worldIcon, resourcePackIcon, behaviorPackIcon],
    logError,
    logInfo,
    unfinished,
    dependencies,
  );
}

async function packageAddonPackUnguarded(
  project: Project | null,
  setPackagingError: SetError,
  resourcePackIcon: Icon,
  behaviorPackIcon: Icon,
  logError: Logger,
  logInfo: Logger,
  unfinished = false,
  dependencies: WriterDependencies = {},
): Promise<StepResult> {
  const addon = project?.addonPack;
  if (!isDesktopShell() || !project || (!addon && !unfinished)) return failed("Project or Addon Pack is null");
  if (!addon) return failed("bw.addonPackNotFound", "error");
  const tag = "[packaging] [packageAddonPack]";
  const tree = new Tree(await outFolderOf(project, dependencies.outPath), dependencies.written);
  for (const part of [addon.resourcePack, addon.behaviorPack]) {
    if (part) fillDefaultTexts(part.texts ?? [], part.manifest.header?.name, part.manifest.header?.description);
  }
  const parts: PackPart[] = [];
  if (addon.resourcePack) {
    const resource = addon.resourcePack;
    parts.push({
      pack: resource,
      folder: tree.at("Content", "resource_packs", packFolderName(resource.folderName)),
      message: WRITER_MESSAGES.resourcePackFile,
      icon: resourcePackIcon,
      iconName: "pack_icon.png",
      manifest: () => addonManifest(resource, "resource"),
      lang: { form: "pack", named: namedInLangFiles(resource.manifest.header) },
    });
  }
  if (addon.behaviorPack) {
    const behavior = addon.behaviorPack;
    parts.push({
      pack: behavior,
      folder: tree.at("Content", "behavior_packs", packFolderName(behavior.folderName)),
      message: WRITER_MESSAGES.behaviorPackFile,
      icon: behaviorPackIcon,
      iconName: "pack_icon.png",
      manifest: () => addonManifest(behavior, "behavior"),
      lang: { form: "pack", named: namedInLangFiles(behavior.manifest.header) },
    });
  }
  logInfo(`${tag} → Writing the add-on`);
  let manifestsUsable = true;
  const prepared = await step(parts[0]?.message ?? WRITER_MESSAGES.resourcePackFile, logError, tag, async () => {
    await artFolders(tree);
    await assignPackUuids(project, dependencies.uuids ?? noUuids);
    const fixed = fixAddonPackManifests(addon);
    if (!fixed.success) {
      if (!unfinished) return fixed;
      manifestsUsable = false;
    }
  });
  const answer = await writeParts(tree, parts, prepared, logError, setPackagingError, unfinished, tag, manifestsUsable);
  await clearUnnecesaryDirectories(tree.out, logError, setPackagingError);
  return answer;
}

const UNKNOWN_FAILURE = failed("bw.unknownError");

export const packageSkinPack = (...args: Parameters<typeof packageSkinPackUnguarded>) =>
  guarded(args[1], "[packaging] [packageSkinPack]", UNKNOWN_FAILURE, () => packageSkinPackUnguarded(...args));

export const packageTexturePack = (...args: Parameters<typeof packageTexturePackUnguarded>) =>
  guarded(args[1], "[packaging] [packageTexturePack]", UNKNOWN_FAILURE, () => packageTexturePackUnguarded(...args));

export const packageAddonPack = (...args: Parameters<typeof packageAddonPackUnguarded>) =>
  guarded(args[4], "[packaging] [packageAddonPack]", UNKNOWN_FAILURE, () => packageAddonPackUnguarded(...args));

const writeWorldKind = (...args: Parameters<typeof writeWorldKindUnguarded>) =>
  guarded(
    args[4],
    `[packaging] [${args[0] === "worldPack" ? "packageWorldPack" : "packageDynamicWorldPack"}]`,
    UNKNOWN_FAILURE,
    () => writeWorldKindUnguarded(...args),
  );
