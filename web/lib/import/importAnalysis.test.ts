import { describe, expect, it, vi } from "vitest";
import en from "@/dictionaries/en.json";
import { translate, type Dictionary } from "@/lib/i18n/translate";
import type { ImportMode, ImportPackAnalysis, InitialAnalyzeResult } from "./analysisRecords";
import { readDirRecursive, type ListedEntry } from "./entryList";
import {
  analyzePick,
  failureMessage,
  getPackTypeFromAnalysis,
  isValidPack,
  proposeImportFlags,
  type AnalysisFailure,
} from "./importAnalysis";
import { openArchivePick, openFolderPick } from "./openPick";
import type { Project } from "@/lib/project/model";
import { archiveSource } from "./packSource";
import { HAS_INFO_ZIP, HAS_PYTHON, infoZip, pythonZips } from "./testing/toolArchives";
import { bytesSource, openZip } from "./zipReader";
import {
  archivePick,
  BOM,
  folderPick,
  manifests,
  PNG_BYTES,
  SKINS_JSON,
  withFolderEntries,
  zipBytes,
  type Files,
} from "./testing/packFixtures";

type DeepPartial<T> = {
  [K in keyof T]?: T[K] extends (infer U)[] ? U[] : T[K] extends object | null ? DeepPartial<T[K]> | null : T[K];
};

interface Case {
  name: string;
  pick: "archive" | "folder";
  path: string;
  files: Files;
  type?: string;
  initial?: Partial<InitialAnalyzeResult>;
  analysis?: DeepPartial<ImportPackAnalysis>;
  failure?: AnalysisFailure;
}

const icon = (path: string) => ({ path, url_blob_path: "", file: null });
const lang = (name: string) => `pack.name=${name}\npack.description=About ${name}\n`;

const skinPackFiles = (prefix: string): Files => [
  [`${prefix}Content/skin_pack/manifest.json`, manifests.skin],
  [`${prefix}Content/skin_pack/skins.json`, SKINS_JSON],
  [`${prefix}Content/skin_pack/texts/en_US.lang`, "skinpack.MySkins=My Skins\nskin.MySkins.steve_red=Red"],
  [`${prefix}Content/skin_pack/texts/languages.json`, '["en_US"]'],
  [`${prefix}Content/skin_pack/steve_red.png`, PNG_BYTES],
  [`${prefix}Content/skin_pack/alex_blue.png`, PNG_BYTES],
  [`${prefix}Marketing Art/Skins_MarketingKeyArt.jpg`, PNG_BYTES],
  [`${prefix}Marketing Art/Skins_Screenshot_0.jpg`, PNG_BYTES],
  [`${prefix}Store Art/Skins_packicon_0.jpg`, PNG_BYTES],
  [`${prefix}Store Art/Skins_panorama_0.jpg`, PNG_BYTES],
  [`${prefix}Store Art/Skins_Thumbnail_0.jpg`, PNG_BYTES],
];

const skinPackAnalysis = (extraSkin: string[] = []): DeepPartial<ImportPackAnalysis> => ({
  isSkinPack: true,
  hasContent: true,
  skinPackPaths: {
    manifest: "Content/skin_pack/manifest.json",
    skins_json: "Content/skin_pack/skins.json",
    textFiles: ["Content/skin_pack/texts/en_US.lang"],
    text_json: "Content/skin_pack/texts/languages.json",
    skinFiles: [...extraSkin, "Content/skin_pack/alex_blue.png", "Content/skin_pack/steve_red.png"].sort(),
  },
  hasMarketingArts: true,
  hasStoreArts: true,
  arts: {
    keyArt: { path: "Marketing Art/Skins_MarketingKeyArt.jpg" },
    marketingArts: [{ path: "Marketing Art/Skins_Screenshot_0.jpg" }],
    packIcon: { path: "Store Art/Skins_packicon_0.jpg" },
    panorama: { path: "Store Art/Skins_panorama_0.jpg" },
    thumbnail: { path: "Store Art/Skins_Thumbnail_0.jpg" },
  },
});

const addonFiles = (bp: string, rp: string): Files => [
  [`${bp}/manifest.json`, manifests.behavior],
  [`${bp}/pack_icon.png`, PNG_BYTES],
  [`${bp}/texts/en_US.lang`, lang("Creatures BP")],
  [`${bp}/entities/cow.json`, "{}"],
  [`${rp}/manifest.json`, manifests.resource],
  [`${rp}/pack_icon.png`, PNG_BYTES],
  [`${rp}/texts/en_US.lang`, lang("Creatures RP")],
  [`${rp}/texts/languages.json`, '["en_US"]'],
];

const addonAnalysis = (bp: string, rp: string): DeepPartial<ImportPackAnalysis> => ({
  isAddonPack: true,
  isTexturePack: false,
  hasBehaviorPack: true,
  hasResourcePack: true,
  behaviorPack: {
    path: `Content/behavior_packs/${bp}/`,
    manifest: `${bp}/manifest.json`,
    folderName: `${bp}/`,
    packIcon: icon(`Content/behavior_packs/${bp}/pack_icon.png`),
    textFiles: [`${bp}/texts/en_US.lang`],
  },
  resourcePack: {
    path: `Content/resource_packs/${rp}/`,
    manifest: `${rp}/manifest.json`,
    folderName: `${rp}/`,
    packIcon: icon(`Content/resource_packs/${rp}/pack_icon.png`),
    textFiles: [`${rp}/texts/en_US.lang`],
    langJson: `Content/resource_packs/${rp}/texts/languages.json`,
  },
});

const addonInitial = (bp: string, rp: string): Partial<InitialAnalyzeResult> => ({
  isMcAddon: true,
  isBehaviorPack: true,
  isResourcePack: true,
  isTexturePack: false,
  mcAddonBPManifestPath: `${bp}/manifest.json`,
  mcAddonRPManifestPath: `${rp}/manifest.json`,
  mcAddonBPFolderName: bp,
  mcAddonRPFolderName: rp,
});

const CASES: Case[] = [
  {
    name: "skin pack in Content/",
    pick: "archive",
    path: "/home/maker/Skins.zip",
    files: skinPackFiles(""),
    type: "skin",
    initial: { hasContent: true, hasSkinPackFormat: true, hasWorldFiles: false },
    analysis: { ...skinPackAnalysis(), pathToReplace: null, defaultPackName: "Skins" },
  },
  {
    name: "skin pack under a prefix folder, removed as a prefix only",
    pick: "archive",
    path: "/home/maker/Skins.zip",
    files: [...skinPackFiles("MyPack/"), ["MyPack/Content/skin_pack/MyPack/cape.png", PNG_BYTES]],
    type: "skin",
    analysis: { ...skinPackAnalysis(["Content/skin_pack/MyPack/cape.png"]), pathToReplace: "MyPack/" },
  },
  {
    name: "world (.mcworld)",
    pick: "archive",
    path: "/home/maker/Castle.mcworld",
    files: [
      ["levelname.txt", "Castle"],
      ["level.dat", PNG_BYTES],
      ["level.dat_old", PNG_BYTES],
      ["db/CURRENT", "MANIFEST-000004"],
      ["db/000005.ldb", PNG_BYTES],
      ["world_icon.jpeg", PNG_BYTES],
    ],
    type: "world",
    initial: { hasWorldFiles: true, hasMcTemplateFormat: true, hasMcWorldFormat: false, hasContent: false },
    analysis: {
      isWorldPack: true,
      worldPackFilePaths: { path: "", world_icon: icon("Content/world_template/world_icon.jpeg") },
      pathToReplace: "Content/world_template/",
    },
  },
  {
    name: "dynamic world in a packaged tree",
    pick: "archive",
    path: "/home/maker/Arena.zip",
    files: [
      ["Content/world_template/manifest.json", manifests.dynamicWorld],
      ["Content/world_template/levelname.txt", "Arena"],
      ["Content/world_template/level.dat", PNG_BYTES],
      ["Content/world_template/db/CURRENT", "MANIFEST-000004"],
      ["Content/world_template/texts/en_US.lang", lang("Arena")],
      ["Content/world_template/world_icon.jpeg", PNG_BYTES],
    ],
    type: "dynamic_world",
    initial: {
      hasContent: true,
      hasWorldPackFormat: true,
      hasMcWorldFormat: true,
      hasWorldFiles: true,
      hasMcTemplateFormat: false,
    },
    analysis: {
      isDynamicWorldPack: true,
      isWorldPack: false,
      worldPackFilePaths: {
        manifest: "Content/world_template/manifest.json",
        path: "Content/world_template/",
        textFiles: ["Content/world_template/texts/en_US.lang"],
        world_icon: icon("Content/world_template/world_icon.jpeg"),
      },
      pathToReplace: null,
    },
  },
  {
    name: "world with a behavior and a resource pack (.mcworld)",
    pick: "archive",
    path: "/home/maker/Farm.mcworld",
    files: [
      ["levelname.txt", "Farm"],
      ["level.dat", PNG_BYTES],
      ["db/CURRENT", "MANIFEST-000004"],
      ["behavior_packs/Mobs/manifest.json", manifests.behavior],
      ["behavior_packs/Mobs/pack_icon.png", PNG_BYTES],
      ["behavior_packs/Mobs/texts/en_US.lang", lang("Mobs")],
      ["resource_packs/Looks/manifest.json", manifests.resource],
      ["resource_packs/Looks/pack_icon.png", PNG_BYTES],
      ["world_behavior_packs.json", "[]"],
      ["world_resource_packs.json", "[]"],
    ],
    type: "world",
    initial: {
      hasWorldFiles: true,
      isMcAddon: false,
      isTexturePack: false,
      bpFolderName: "Mobs",
      rpFolderName: "Looks",
    },
    analysis: {
      isWorldPack: true,
      isAddonPack: false,
      behaviorPack: {
        path: "behavior_packs/Mobs/manifest.json",
        folderName: "Mobs",
        packIcon: icon("Content/world_template/behavior_packs/Mobs/pack_icon.png"),
        textFiles: ["behavior_packs/Mobs/texts/en_US.lang"],
      },
      resourcePack: {
        path: "resource_packs/Looks/manifest.json",
        folderName: "Looks",
        packIcon: icon("Content/world_template/resource_packs/Looks/pack_icon.png"),
      },
      pathToReplace: "Content/world_template/",
    },
  },
  {
    name: "packaged world with a top-level texture pack and a world behavior pack",
    pick: "archive",
    path: "/home/maker/Valley.zip",
    files: [
      ["Content/world_template/manifest.json", manifests.world],
      ["Content/world_template/levelname.txt", "Valley"],
      ["Content/world_template/level.dat", PNG_BYTES],
      ["Content/world_template/behavior_packs/Mobs/manifest.json", manifests.behavior],
      ["Content/resource_packs/Shiny/manifest.json", manifests.resource],
      ["Content/resource_packs/Shiny/pack_icon.png", PNG_BYTES],
    ],
    type: "world_texture",
    initial: { isMcAddon: false, isTexturePack: true, bpFolderName: "Mobs", rpFolderName: "Shiny" },
    analysis: {
      isWorldPack: true,
      isAddonPack: false,
      behaviorPack: { path: "Content/world_template/behavior_packs/Mobs", folderName: "Mobs" },
      resourcePack: { path: "Content/resource_packs/Shiny", manifest: "Content/resource_packs/Shiny/manifest.json" },
      arts: { textureIcon: icon("Content/resource_packs/Shiny/pack_icon.png") },
    },
  },
  {
    name: "add-on with two packs (.mcaddon)",
    pick: "archive",
    path: "/home/maker/Creatures.mcaddon",
    files: addonFiles("Creatures BP", "Creatures RP"),
    type: "add_on",
    initial: addonInitial("Creatures BP", "Creatures RP"),
    analysis: addonAnalysis("Creatures BP", "Creatures RP"),
  },
  {
    name: "add-on whose folder names overlap, matched by whole folders",
    pick: "archive",
    path: "/home/maker/Overlap.mcaddon",
    files: addonFiles("B", "RB"),
    type: "add_on",
    initial: addonInitial("B", "RB"),
    analysis: addonAnalysis("B", "RB"),
  },
  ...(["archive", "folder"] as const).flatMap((pick): Case[] => [
    {
      name: `add-on whose packs sit one folder down (${pick})`,
      pick,
      path: "/home/maker/My Addon",
      files: addonFiles("My Addon/My Addon BP", "My Addon/My Addon RP"),
      type: "add_on",
      initial: {
        isMcAddon: true,
        loosePacks: [
          { kind: "behavior", root: "My Addon/My Addon BP", folder: "My Addon BP" },
          { kind: "resource", root: "My Addon/My Addon RP", folder: "My Addon RP" },
        ],
      },
      analysis: {
        isAddonPack: true,
        behaviorPack: {
          path: "Content/behavior_packs/My Addon BP/",
          manifest: "My Addon/My Addon BP/manifest.json",
          folderName: "My Addon BP/",
          packIcon: icon("Content/behavior_packs/My Addon BP/pack_icon.png"),
          textFiles: ["My Addon/My Addon BP/texts/en_US.lang"],
        },
        resourcePack: {
          path: "Content/resource_packs/My Addon RP/",
          folderName: "My Addon RP/",
          packIcon: icon("Content/resource_packs/My Addon RP/pack_icon.png"),
          langJson: "Content/resource_packs/My Addon RP/texts/languages.json",
        },
      },
    },
    {
      name: `add-on of two packs of one name below their kinds' folders (${pick})`,
      pick,
      path: "/home/maker/Kit",
      files: addonFiles("behavior/Pack", "resource/Pack"),
      type: "add_on",
      analysis: {
        behaviorPack: { path: "Content/behavior_packs/Pack/", folderName: "Pack/" },
        resourcePack: { path: "Content/resource_packs/Pack/", folderName: "Pack/" },
      },
    },
    {
      name: `add-on whose resource pack stands inside the behavior pack's folder (${pick})`,
      pick,
      path: "/home/maker/Tools",
      files: addonFiles("Tools", "Tools/RP"),
      type: "add_on",
      analysis: {
        behaviorPack: {
          path: "Content/behavior_packs/Tools/",
          packIcon: icon("Content/behavior_packs/Tools/pack_icon.png"),
          textFiles: ["Tools/texts/en_US.lang"],
        },
        resourcePack: {
          path: "Content/resource_packs/RP/",
          packIcon: icon("Content/resource_packs/RP/pack_icon.png"),
          textFiles: ["Tools/RP/texts/en_US.lang"],
        },
      },
    },
    {
      name: `add-on whose resource pack's folder is named like the behavior pack's, one down (${pick})`,
      pick,
      path: "/home/maker/X",
      files: addonFiles("X", "A/X"),
      type: "add_on",
      analysis: {
        behaviorPack: { path: "Content/behavior_packs/X/", textFiles: ["X/texts/en_US.lang"] },
        resourcePack: {
          path: "Content/resource_packs/X/",
          packIcon: icon("Content/resource_packs/X/pack_icon.png"),
          textFiles: ["A/X/texts/en_US.lang"],
        },
      },
    },
    {
      name: `world zipped inside its own folder (${pick})`,
      pick,
      path: "/home/maker/Glow.mcworld",
      files: [
        ["Glow/levelname.txt", "Glow"],
        ["Glow/level.dat", PNG_BYTES],
        ["Glow/db/CURRENT", "MANIFEST-000004"],
        ["Glow/world_icon.jpeg", PNG_BYTES],
        ["Glow/behavior_packs/Mobs/manifest.json", manifests.behavior],
        ["Glow/behavior_packs/Mobs/pack_icon.png", PNG_BYTES],
      ],
      type: "world",
      initial: { hasWorldFiles: true, worldRoot: "Glow" },
      analysis: {
        isWorldPack: true,
        worldPackFilePaths: { path: "Glow/", world_icon: icon("Content/world_template/world_icon.jpeg") },
        behaviorPack: { packIcon: icon("Content/world_template/behavior_packs/Mobs/pack_icon.png") },
      },
    },
  ]),
  {
    name: "add-on stored with backslashes",
    pick: "archive",
    path: "C:\\Users\\maker\\Creatures.mcaddon",
    files: addonFiles("Creatures BP", "Creatures RP").map(([name, content]) => [name.replaceAll("/", "\\"), content]),
    type: "add_on",
    initial: addonInitial("Creatures BP", "Creatures RP"),
    analysis: { ...addonAnalysis("Creatures BP", "Creatures RP"), defaultPackName: "Creatures" },
  },
  {
    name: "add-on with macOS metadata entries",
    pick: "archive",
    path: "/home/maker/Creatures.mcaddon",
    files: [
      ...addonFiles("Creatures BP", "Creatures RP"),
      ["__MACOSX/Creatures BP/._manifest.json", PNG_BYTES],
      ["__MACOSX/Creatures RP/._pack_icon.png", PNG_BYTES],
      ["Creatures RP/.DS_Store", PNG_BYTES],
    ],
    type: "add_on",
    initial: addonInitial("Creatures BP", "Creatures RP"),
    analysis: addonAnalysis("Creatures BP", "Creatures RP"),
  },
  {
    name: "flat behavior-pack folder",
    pick: "folder",
    path: "/home/maker/packs/Mobs BP",
    files: [
      ["manifest.json", manifests.behavior],
      ["pack_icon.png", PNG_BYTES],
      ["texts/en_US.lang", lang("Mobs")],
      ["texts/languages.json", '["en_US"]'],
      ["entities/cow.json", "{}"],
    ],
    type: "add_on",
    initial: { isFlatAddonBp: true, isMcAddon: true, mcAddonBPManifestPath: "manifest.json" },
    analysis: {
      isFolder: true,
      isAddonPack: true,
      hasBehaviorPack: true,
      behaviorPack: {
        path: "Content/behavior_packs/Mobs BP/",
        manifest: "manifest.json",
        folderName: "Mobs BP/",
        packIcon: icon("Content/behavior_packs/Mobs BP/pack_icon.png"),
        textFiles: ["texts/en_US.lang"],
        langJson: "Content/behavior_packs/Mobs BP/texts/languages.json",
      },
      pathToReplace: "Content/behavior_packs/Mobs BP/",
    },
  },
  {
    name: "flat resource-pack archive, named without its extension",
    pick: "archive",
    path: "/home/maker/Shiny Textures.mcpack",
    files: [
      ["manifest.json", manifests.resource],
      ["pack_icon.png", PNG_BYTES],
      ["texts/en_US.lang", lang("Shiny")],
      ["textures/blocks/stone.png", PNG_BYTES],
    ],
    type: "texture",
    initial: { isFlatAddonRp: true, isTexturePack: true, isMcAddon: false },
    analysis: {
      isTexturePack: true,
      hasResourcePack: true,
      resourcePack: {
        path: "Content/resource_packs/Shiny Textures/",
        manifest: "manifest.json",
        folderName: "Shiny Textures/",
        textFiles: ["texts/en_US.lang"],
      },
      arts: { textureIcon: icon("Content/resource_packs/Shiny Textures/pack_icon.png") },
      pathToReplace: "Content/resource_packs/Shiny Textures/",
    },
  },
  {
    name: "manifest with a byte-order mark",
    pick: "archive",
    path: "/home/maker/Bom.mcpack",
    files: [["manifest.json", BOM + manifests.resource]],
    type: "texture",
    initial: { isFlatAddonRp: true, isTexturePack: true },
  },
  {
    name: "artwork only",
    pick: "archive",
    path: "/home/maker/Art.zip",
    files: [
      ["Marketing Art/Pack_MarketingKeyArt.psd", PNG_BYTES],
      ["Marketing Art/Pack_PartnerArt.png", PNG_BYTES],
      ["Marketing Art/Pack_Screenshot_1.jpg", PNG_BYTES],
      ["Marketing Art/Pack_Screenshot_0.jpg", PNG_BYTES],
      ["Store Art/Pack_packicon_0.jpg", PNG_BYTES],
      ["Store Art/Pack_Screenshot_0.jpg", PNG_BYTES],
    ],
    type: "none",
    analysis: {
      hasMarketingArts: true,
      hasStoreArts: true,
      pathToReplace: null,
      arts: {
        keyArt: { path: "Marketing Art/Pack_MarketingKeyArt.psd" },
        partnerArt: { path: "Marketing Art/Pack_PartnerArt.png" },
        marketingArts: [
          { path: "Marketing Art/Pack_Screenshot_0.jpg" },
          { path: "Marketing Art/Pack_Screenshot_1.jpg" },
        ],
        storeArts: [{ path: "Store Art/Pack_Screenshot_0.jpg" }],
        packIcon: { path: "Store Art/Pack_packicon_0.jpg" },
      },
    },
  },
  {
    name: "a folder merely ending in Content is no packaged tree; its skin pack is found by its manifest",
    pick: "archive",
    path: "/home/maker/Fake.zip",
    files: [
      ["MyContent/skin_pack/manifest.json", manifests.skin],
      ["MyContent/skin_pack/skins.json", SKINS_JSON],
    ],
    type: "skin",
    initial: {
      hasContent: false,
      hasSkinPackFormat: false,
      loosePacks: [{ kind: "skin", root: "MyContent/skin_pack", folder: "skin_pack" }],
    },
    analysis: {
      isSkinPack: true,
      hasContent: false,
      skinPackPaths: { manifest: "MyContent/skin_pack/manifest.json", skins_json: "MyContent/skin_pack/skins.json" },
    },
  },
  ...(["", "Knights/"] as const).flatMap((top): Case[] => {
    const files: Files = [
      [`${top}manifest.json`, manifests.skin],
      [`${top}skins.json`, SKINS_JSON],
      [`${top}texts/en_US.lang`, "skinpack.MySkins=Knights\nskin.MySkins.steve_red=Red"],
      [`${top}texts/languages.json`, '["en_US"]'],
      [`${top}steve_red.png`, PNG_BYTES],
      [`${top}alex_blue.png`, PNG_BYTES],
    ];
    const analysis: DeepPartial<ImportPackAnalysis> = {
      isSkinPack: true,
      skinPackPaths: {
        manifest: `${top}manifest.json`,
        skins_json: `${top}skins.json`,
        textFiles: [`${top}texts/en_US.lang`],
        text_json: `${top}texts/languages.json`,
        skinFiles: ["Content/skin_pack/alex_blue.png", "Content/skin_pack/steve_red.png"],
      },
    };
    const where = top ? "inside one folder" : "at the root";
    return [
      {
        name: `skin pack as published, ${where}`,
        pick: "archive",
        path: "/home/maker/Knights.zip",
        files,
        type: "skin",
        analysis,
      },
      {
        name: `skin pack folder, ${where}`,
        pick: "folder",
        path: "/home/maker/Knights",
        files,
        type: "skin",
        analysis,
      },
    ];
  }),
  {
    name: "world with only a resource pack (.mcworld)",
    pick: "archive",
    path: "/home/maker/Glow.mcworld",
    files: [
      ["levelname.txt", "Glow"],
      ["level.dat", PNG_BYTES],
      ["db/CURRENT", "MANIFEST-000004"],
      ["resource_packs/Looks/manifest.json", manifests.resource],
      ["resource_packs/Looks/pack_icon.png", PNG_BYTES],
      ["world_resource_packs.json", "[]"],
    ],
    type: "world",
    initial: {
      hasWorldFiles: true,
      hasMcTemplateFormat: true,
      isTexturePack: false,
      isMcAddon: false,
      rpFolderName: "Looks",
    },
    analysis: {
      isWorldPack: true,
      isTexturePack: false,
      hasResourcePack: true,
      resourcePack: {
        folderName: "Looks",
        packIcon: icon("Content/world_template/resource_packs/Looks/pack_icon.png"),
      },
      arts: { textureIcon: null },
      pathToReplace: "Content/world_template/",
    },
  },
  {
    name: "dynamic world with only a resource pack (.mctemplate)",
    pick: "archive",
    path: "/home/maker/Glow.mctemplate",
    files: [
      ["manifest.json", manifests.dynamicWorld],
      ["level.dat", PNG_BYTES],
      ["db/CURRENT", "MANIFEST-000004"],
      ["texts/en_US.lang", lang("Glow")],
      ["resource_packs/Looks/manifest.json", manifests.resource],
    ],
    type: "dynamic_world",
    initial: { hasWorldFiles: true, hasMcTemplateFormat: true, isTexturePack: false },
    analysis: {
      isDynamicWorldPack: true,
      isWorldPack: false,
      isTexturePack: false,
      hasResourcePack: true,
      worldPackFilePaths: { manifest: "manifest.json", textFiles: ["texts/en_US.lang"] },
    },
  },
  {
    name: "packaged world whose only resource pack is its own",
    pick: "archive",
    path: "/home/maker/Glow.zip",
    files: [
      ["Content/world_template/manifest.json", manifests.world],
      ["Content/world_template/level.dat", PNG_BYTES],
      ["Content/world_template/resource_packs/Looks/manifest.json", manifests.resource],
      ["Content/world_template/resource_packs/Looks/pack_icon.png", PNG_BYTES],
    ],
    type: "world",
    initial: { isTexturePack: false },
    analysis: {
      isWorldPack: true,
      hasResourcePack: true,
      resourcePack: {
        path: "Content/world_template/resource_packs/Looks",
        packIcon: icon("Content/world_template/resource_packs/Looks/pack_icon.png"),
      },
      arts: { textureIcon: null },
    },
  },
  {
    name: "add-on whose manifests carry comments",
    pick: "archive",
    path: "/home/maker/Creatures.mcaddon",
    files: addonFiles("Creatures BP", "Creatures RP").map(([name, content]) =>
      name.endsWith("manifest.json")
        ? [
            name,
            `// made by hand\n/* the pack's header */\n${String(content).replace('"format_version": 2,', '"format_version": 2, // the current format')}`,
          ]
        : [name, content],
    ),
    type: "add_on",
    initial: addonInitial("Creatures BP", "Creatures RP"),
    analysis: addonAnalysis("Creatures BP", "Creatures RP"),
  },
  {
    // Records of the first pack of each kind in the pick's order, read from that pack alone.
    name: "an add-on of two behavior/resource pairs",
    pick: "archive",
    path: "/home/maker/Two Kits.mcaddon",
    files: [...addonFiles("Mobs BP", "Mobs RP"), ...addonFiles("Tools BP", "Tools RP")],
    type: "add_on",
    initial: addonInitial("Mobs BP", "Mobs RP"),
    analysis: {
      ...addonAnalysis("Mobs BP", "Mobs RP"),
      carriedPacks: { behavior: ["Tools BP"], resource: ["Tools RP"] },
    },
  },
  {
    name: "two resource packs beside a skin pack in Content/",
    pick: "folder",
    path: "/home/maker/Looks",
    files: [
      ...skinPackFiles(""),
      ["Content/resource_packs/LooksB/manifest.json", manifests.resource],
      ["Content/resource_packs/LooksB/pack_icon.png", PNG_BYTES],
      ["Content/resource_packs/LooksB/texts/en_US.lang", lang("Looks B")],
      ["Content/resource_packs/LooksA/manifest.json", manifests.resource],
      ["Content/resource_packs/LooksA/texts/en_US.lang", lang("Looks A")],
      ["Content/resource_packs/LooksA/pack_icon.png", PNG_BYTES],
    ],
    type: "texture_skin",
    analysis: {
      isTexturePack: true,
      resourcePack: {
        path: "Content/resource_packs/LooksA",
        folderName: "LooksA",
        textFiles: ["Content/resource_packs/LooksA/texts/en_US.lang"],
      },
      arts: { textureIcon: icon("Content/resource_packs/LooksA/pack_icon.png") },
      carriedPacks: { behavior: [], resource: ["LooksB"] },
    },
  },
  {
    name: "two skin packs as published, of which a project takes the first",
    pick: "archive",
    path: "/home/maker/Skins.zip",
    files: [
      ["Squires/manifest.json", manifests.skin],
      ["Squires/skins.json", SKINS_JSON],
      ["Squires/texts/en_US.lang", "skinpack.MySkins=Squires"],
      ["Squires/squire.png", PNG_BYTES],
      ["Knights/manifest.json", manifests.skin],
      ["Knights/skins.json", SKINS_JSON],
      ["Knights/texts/en_US.lang", "skinpack.MySkins=Knights"],
      ["Knights/steve_red.png", PNG_BYTES],
    ],
    type: "skin",
    analysis: {
      isSkinPack: true,
      skinPackPaths: {
        manifest: "Knights/manifest.json",
        skins_json: "Knights/skins.json",
        textFiles: ["Knights/texts/en_US.lang"],
        skinFiles: ["Content/skin_pack/steve_red.png"],
      },
      skinPackChoice: { taken: "Knights", leftOut: ["Squires"] },
    },
  },
  {
    name: "a skin pack beside a world, as a package's Content folder holds them",
    pick: "folder",
    path: "/home/maker/Content",
    files: [
      ["world_template/manifest.json", manifests.world],
      ["world_template/levelname.txt", "Valley"],
      ["world_template/level.dat", PNG_BYTES],
      ["skin_pack/manifest.json", manifests.skin],
      ["skin_pack/skins.json", SKINS_JSON],
      ["skin_pack/steve_red.png", PNG_BYTES],
    ],
    type: "world_skin",
    initial: { worldRoot: "world_template", loosePacks: [{ kind: "skin", root: "skin_pack", folder: "skin_pack" }] },
    analysis: {
      isSkinPack: true,
      isWorldPack: true,
      skinPackPaths: { skinFiles: ["Content/skin_pack/steve_red.png"] },
    },
  },
  {
    name: "broken manifest beside a good one",
    pick: "archive",
    path: "/home/maker/Broken.mcaddon",
    files: [
      ["Good/manifest.json", manifests.behavior],
      ["Bad/manifest.json", '{ "format_version": 2, "header": '],
      ["Bad/pack_icon.png", PNG_BYTES],
    ],
    type: "add_on",
    initial: { isBehaviorPack: true, mcAddonBPFolderName: "Good", isResourcePack: false },
    analysis: { hasBehaviorPack: true, behaviorPack: { path: "Content/behavior_packs/Good/" } },
  },
  {
    name: "only a broken manifest",
    pick: "archive",
    path: "/home/maker/Broken.mcpack",
    files: [
      ["Bad/manifest.json", '{ "format_version": 2, "header": '],
      ["Bad/pack_icon.png", PNG_BYTES],
    ],
    failure: {
      kind: "brokenManifest",
      name: "Bad/manifest.json",
      reason: "notJson",
      detail: expect.stringContaining("Bad/manifest.json is not valid JSON") as unknown as string,
    },
  },
  {
    name: "only a manifest nested 20,000 deep",
    pick: "archive",
    path: "/home/maker/Deep.mcpack",
    files: [["manifest.json", `${"[".repeat(20000)}${"]".repeat(20000)}`]],
    failure: {
      kind: "brokenManifest",
      name: "manifest.json",
      reason: "tooDeep",
      detail: expect.stringContaining("nested too deep") as unknown as string,
    },
  },
  {
    name: "only a manifest larger than a text may be",
    pick: "folder",
    path: "/home/maker/Huge",
    files: [["manifest.json", new Uint8Array(8 * 1024 * 1024 + 1).fill(0x20)]],
    failure: {
      kind: "brokenManifest",
      name: "manifest.json",
      reason: "tooLarge",
      detail: expect.stringContaining("more than") as unknown as string,
    },
  },
];

async function pickOf(entry: Case, files: Files) {
  return entry.pick === "archive" ? archivePick(entry.path, withFolderEntries(files)) : folderPick(entry.path, files);
}

describe("import analysis", () => {
  const orders: [string, (files: Files) => Files][] = [
    ["as listed", (files) => files],
    ["reversed", (files) => [...files].reverse()],
  ];
  const runs = CASES.flatMap((entry) => orders.map(([order, arrange]) => [entry.name, order, entry, arrange] as const));

  it.each(runs)("%s (%s)", async (_name, _order, entry, arrange) => {
    const { source, names } = await pickOf(entry, arrange(entry.files));
    const outcome = await analyzePick(source, names);
    if (entry.failure) {
      expect(outcome).toEqual({ ok: false, failure: entry.failure });
      return;
    }
    if (!outcome.ok) throw new Error(JSON.stringify(outcome.failure));
    if (entry.initial) expect(outcome.initialAnalyzeResult).toMatchObject(entry.initial);
    if (entry.analysis) expect(outcome.packAnalysis).toMatchObject(entry.analysis);
    expect(getPackTypeFromAnalysis(outcome.packAnalysis)).toBe(entry.type);
    expect(isValidPack(outcome.packAnalysis)).toBe(entry.type !== "none");
    expect(outcome.packAnalysis.fileOrFolderPath).toBe(entry.path);
    // Both records are kept in "project.json" as they are.
    const stored: Pick<Project, "packAnalysis" | "initialAnalyzeResult"> = {
      packAnalysis: outcome.packAnalysis,
      initialAnalyzeResult: outcome.initialAnalyzeResult,
    };
    expect(JSON.parse(JSON.stringify(stored))).toEqual(stored);
  });

  it("gives the very same records in every order", async () => {
    const files = CASES.find((entry) => entry.name.startsWith("world with"))!.files;
    const records = [];
    for (const arrange of [
      (f: Files) => f,
      (f: Files) => [...f].reverse(),
      (f: Files) => [...f.slice(3), ...f.slice(0, 3)],
    ]) {
      const { source, names } = await archivePick("/home/maker/Farm.mcworld", withFolderEntries(arrange(files)));
      records.push(await analyzePick(source, names));
    }
    expect(records[1]).toEqual(records[0]);
    expect(records[2]).toEqual(records[0]);
  });
});

describe("names that would leave the project", () => {
  it.each<[string, Files, string]>([
    [
      "a folder that climbs",
      [
        ["Pack/manifest.json", manifests.behavior],
        ["Pack/../../outside.png", PNG_BYTES],
      ],
      "Pack/../../outside.png",
    ],
    ["a manifest under a climbing folder", [["../evil/manifest.json", manifests.behavior]], "../evil/manifest.json"],
    [
      "an absolute name",
      [
        ["/etc/cron.d/job", "x"],
        ["Pack/manifest.json", manifests.behavior],
      ],
      "/etc/cron.d/job",
    ],
    ["a drive name", [["C:\\Windows\\evil.dll", "x"]], "C:/Windows/evil.dll"],
    ["backslashes that climb", [["Pack\\..\\..\\outside.png", PNG_BYTES]], "Pack/../../outside.png"],
    [
      "the first of several, in name order",
      [
        ["z/../../b", "x"],
        ["a/../../c", "x"],
      ],
      "a/../../c",
    ],
  ])("%s is refused, naming it", async (_name, files, badEntry) => {
    const { source, names } = await archivePick("/home/maker/Hostile.mcaddon", files);
    expect(await analyzePick(source, names)).toEqual({ ok: false, failure: { kind: "unsafeEntry", name: badEntry } });
  });

  it("refuses a flat pack whose own name would climb", async () => {
    const { source, names } = await archivePick("/home/maker/...mcpack", [["manifest.json", manifests.resource]]);
    expect(await analyzePick(source, names)).toEqual({
      ok: false,
      failure: { kind: "unsafeEntry", name: "Content/resource_packs/../" },
    });
  });

  it("leaves macOS metadata out before looking, as the unpack does", async () => {
    const { source, names } = await archivePick("/home/maker/Pack.mcpack", [
      ["manifest.json", manifests.resource],
      ["__MACOSX/../x", "x"],
    ]);
    expect((await analyzePick(source, names)).ok).toBe(true);
  });
});

describe("listing a picked folder", () => {
  const tree: Record<string, ListedEntry[]> = {
    "/pick": [
      { name: "manifest.json", isFile: true, isDirectory: false, isSymlink: false },
      { name: "texts", isFile: false, isDirectory: true, isSymlink: false },
      { name: "loop", isFile: false, isDirectory: true, isSymlink: true },
    ],
    "/pick/texts": [{ name: "en_US.lang", isFile: true, isDirectory: false, isSymlink: false }],
  };

  it("names entries by their path from the pick and does not enter linked folders", async () => {
    const listed = await readDirRecursive("/pick", async (path) => {
      if (!tree[path]) throw new Error(`unexpected listing of ${path}`);
      return tree[path]!;
    });
    expect(listed.map((entry) => entry.name)).toEqual(["manifest.json", "texts", "texts/en_US.lang", "loop"]);
  });
});

describe("a picked folder with a link out of it", () => {
  it("never reads what the link leads to", async () => {
    const listing: Record<string, ListedEntry[]> = {
      "/pick": [
        { name: "manifest.json", isFile: true, isDirectory: false, isSymlink: false },
        { name: "texts", isFile: false, isDirectory: true, isSymlink: false },
      ],
      "/pick/texts": [
        {
          name: "en_US.lang",
          isFile: true,
          isDirectory: false,
          isSymlink: true,
          target: "/home/maker/Downloads/private.txt",
        },
      ],
    };
    const reads: string[] = [];
    const files: Record<string, string> = {
      "/pick/manifest.json": manifests.resource,
      "/pick/texts/en_US.lang": "pack.name=private",
    };
    const opened = await openFolderPick(
      "/pick",
      async (path) => listing[path]!,
      async (path, length) => {
        reads.push(path);
        return new TextEncoder().encode(files[path]).subarray(0, length);
      },
    );
    if (!opened.ok) throw new Error("not listed");
    const outcome = await analyzePick(opened.pick.source, opened.pick.names);
    if (!outcome.ok) throw new Error(JSON.stringify(outcome.failure));
    expect(outcome.packAnalysis.resourcePack.textFiles).toEqual([]);
    expect(reads).toEqual(["/pick/manifest.json"]);
  });
});

describe("proposed import flags", () => {
  const analysisWith = async (files: Files, path: string) => {
    const { source, names } = await archivePick(path, files);
    const outcome = await analyzePick(source, names);
    if (!outcome.ok) throw new Error("analysis failed");
    return outcome.packAnalysis;
  };

  const valley: Files = [
    ["Content/world_template/manifest.json", manifests.world],
    ["Content/world_template/levelname.txt", "Valley"],
    ["Content/world_template/level.dat", PNG_BYTES],
    ["Content/resource_packs/Shiny/manifest.json", manifests.resource],
    ["Content/skin_pack/manifest.json", manifests.skin],
    ["Marketing Art/V_MarketingKeyArt.jpg", PNG_BYTES],
  ];
  const none = {
    skinPack: false,
    addonPack: false,
    worldPack: false,
    dynamicWorldPack: false,
    worldBehaviorPack: false,
    worldResourcePack: false,
    arts: false,
  };

  it.each<[string, Files, ImportMode, Partial<ReturnType<typeof proposeImportFlags>>]>([
    [
      "the texture pack alone on the texture page, beside a world, skins and art",
      valley,
      "TEXTURE",
      {
        ...none,
        texturePack: true,
      },
    ],
    [
      "nothing on the texture page for a world without a texture pack",
      valley.filter(([name]) => !name.includes("resource_packs")),
      "TEXTURE",
      { ...none, texturePack: false },
    ],
    [
      "a texture pack in the normal mode",
      [["manifest.json", manifests.resource]],
      "NORMAL",
      { texturePack: true, worldResourcePack: false },
    ],
    [
      "a texture pack picked for an add-on",
      [["manifest.json", manifests.resource]],
      "ADDON",
      { texturePack: true, worldResourcePack: true },
    ],
    [
      "an add-on",
      addonFiles("B", "R"),
      "NORMAL",
      { addonPack: true, worldBehaviorPack: true, worldResourcePack: true, skinPack: false },
    ],
    ["artwork", [["Store Art/x_packicon_0.jpg", PNG_BYTES]], "NORMAL", { arts: true, skinPack: false }],
    [
      "the world alone on a world's page, beside skins and art",
      valley.filter(([name]) => !name.includes("resource_packs")),
      "WORLD",
      { ...none, worldPack: true },
    ],
    [
      "a texture pack on a world's page, as the world's resource pack",
      [["manifest.json", manifests.resource]],
      "WORLD",
      { ...none, texturePack: true, worldResourcePack: true },
    ],
    [
      "the packs alone on the add-on page, beside a skin pack and art",
      [
        ...addonFiles("B", "R"),
        ["S/manifest.json", manifests.skin],
        ["S/skins.json", SKINS_JSON],
        ["Marketing Art/x_MarketingKeyArt.jpg", PNG_BYTES],
      ],
      "ADDON",
      { ...none, addonPack: true, worldBehaviorPack: true, worldResourcePack: true },
    ],
  ])("%s", async (_name, files, mode, flags) => {
    expect(proposeImportFlags(await analysisWith(files, "/p/Pick.zip"), mode)).toMatchObject(flags);
  });

  it("offers a dynamic world and not a world", async () => {
    const analysis = await analysisWith(
      [
        ["Content/world_template/manifest.json", manifests.dynamicWorld],
        ["Content/world_template/levelname.txt", "x"],
      ],
      "/p/W.zip",
    );
    expect(proposeImportFlags(analysis, "NORMAL")).toMatchObject({ dynamicWorldPack: true, worldPack: false });
  });
});

describe("a pick that cannot be read", () => {
  const english = en as Dictionary;

  it("names the reason an archive cannot be opened, in the creator's words", async () => {
    const answer = await openArchivePick(
      "/home/maker/Pack.rar",
      bytesSource(new TextEncoder().encode("Rar!\u001a\u0007\u0000 not a zip archive at all")),
    );
    if (answer.ok) throw new Error("a rar archive opened");
    expect(translate(english, answer.key, answer.values)).toBe(
      "The archive cannot be read: no end of central directory record",
    );
  });

  it("names a folder that cannot be listed", async () => {
    const answer = await openFolderPick(
      "/gone",
      async () => Promise.reject(new Error("No such folder: /gone")),
      async () => new Uint8Array(),
    );
    if (answer.ok) throw new Error("a missing folder was listed");
    expect(translate(english, answer.key, answer.values)).toBe("The folder cannot be read: No such folder: /gone");
  });

  it.each<[AnalysisFailure, string]>([
    [{ kind: "unsafeEntry", name: "../x" }, "The pack holds an entry that leads outside its folder: ../x"],
    [
      { kind: "longEntry", name: `${"a".repeat(300)}` },
      `The pack holds an entry whose name is too long to be written to disk: ${"a".repeat(120)}…`,
    ],
    [
      { kind: "brokenManifest", name: "B/manifest.json", reason: "notJson", detail: "" },
      "The manifest B/manifest.json is not valid JSON",
    ],
    [
      { kind: "brokenManifest", name: "B/manifest.json", reason: "tooDeep", detail: "" },
      "The manifest B/manifest.json is nested too deep to be a pack manifest",
    ],
    [
      { kind: "brokenManifest", name: "B/manifest.json", reason: "tooLarge", detail: "" },
      "The manifest B/manifest.json is too large to be a pack manifest",
    ],
    [
      { kind: "brokenManifest", name: "B/manifest.json", reason: "compression", detail: "" },
      "The manifest B/manifest.json is compressed in a way that cannot be read here",
    ],
    [
      { kind: "sameTarget", first: "Mobs.mcpack", second: "Mobs.mcpack/manifest.json" },
      "The pick holds two entries that would be written to one place, one over the other: Mobs.mcpack and Mobs.mcpack/manifest.json. Rename or remove one of them and import again.",
    ],
    [
      { kind: "sameTarget", first: "RP/manifest.json", second: "RP/manifest.json" },
      "The pick holds two entries named RP/manifest.json: one would be written over the other. Rename or remove one of them and import again.",
    ],
  ])("shows %o as a text", (failure, text) => {
    const { key, values } = failureMessage(failure);
    expect(translate(english, key, values)).toBe(text);
  });
});

describe.skipIf(!HAS_PYTHON || !HAS_INFO_ZIP)("picks zipped by creators' tools", () => {
  const addon = CASES.find((entry) => entry.name === "add-on with two packs (.mcaddon)")!;
  const world = CASES.find((entry) => entry.name.startsWith("world with"))!;
  const asText = (content: string | Uint8Array) =>
    typeof content === "string" ? content : Buffer.from(content).toString("base64");
  const python = HAS_PYTHON
    ? pythonZips({
        addon: {
          entries: addon.files.map(([name, content]) => ({
            name: name.replaceAll("/", "\\"),
            data: asText(content),
            base64: typeof content !== "string",
          })),
        },
        world: {
          entries: world.files.map(([name, content]) => ({
            name,
            data: asText(content),
            base64: typeof content !== "string",
          })),
        },
      })
    : null;

  it.each<[string, () => Uint8Array, Case]>([
    ["an add-on by Info-ZIP", () => infoZip(Object.fromEntries(addon.files)), addon],
    ["an add-on by a Windows tool, with backslashes", () => python!.addon, addon],
    ["a world with packs by Python", () => python!.world, world],
    ["a world with packs by Info-ZIP, ZIP64 records", () => infoZip(Object.fromEntries(world.files), ["-fz"]), world],
  ])("%s", async (_name, make, entry) => {
    const opened = await openZip(bytesSource(make()));
    if (!opened.ok) throw new Error(opened.error);
    const outcome = await analyzePick(archiveSource(opened.value, entry.path), opened.value.paths);
    if (!outcome.ok) throw new Error(JSON.stringify(outcome.failure));
    expect(outcome.initialAnalyzeResult).toMatchObject(entry.initial!);
    expect(outcome.packAnalysis).toMatchObject(entry.analysis!);
    expect(getPackTypeFromAnalysis(outcome.packAnalysis)).toBe(entry.type);
  });
});

describe("manifests that cannot be used", () => {
  it("logs a broken manifest and goes on with the next name", async () => {
    const log = { warn: vi.fn(), error: vi.fn() };
    const { source, names } = await archivePick("/home/maker/Broken.mcaddon", [
      ["Good/manifest.json", manifests.behavior],
      ["Bad/manifest.json", "{ nope"],
    ]);
    const outcome = await analyzePick(source, names, { log });
    expect(outcome.ok).toBe(true);
    expect(log.error).toHaveBeenCalledWith(
      expect.stringMatching(
        /^\[checking\] \[checkForBehaviorPack\] → Error checking behavior pack: Bad\/manifest\.json is not valid JSON/,
      ),
    );
  });

  // An entry packed with a method the page's reader has no decoder for.
  function withMethod(bytes: Uint8Array, method: number): Uint8Array {
    const copy = bytes.slice();
    const view = new DataView(copy.buffer);
    for (let at = 0; at + 4 <= copy.length; at++) {
      const signature = view.getUint32(at, true);
      if (signature === 0x04034b50) view.setUint16(at + 8, method, true);
      if (signature === 0x02014b50) view.setUint16(at + 10, method, true);
    }
    return copy;
  }

  it("says so when the only manifest is compressed in a way the page cannot read", async () => {
    const opened = await openZip(bytesSource(withMethod(zipBytes([["manifest.json", manifests.resource]]), 99)));
    if (!opened.ok) throw new Error(opened.error);
    const outcome = await analyzePick(archiveSource(opened.value, "/home/maker/Odd.mcpack"), opened.value.paths);
    expect(outcome).toMatchObject({
      ok: false,
      failure: { kind: "brokenManifest", name: "manifest.json", reason: "compression" },
    });
  });
});
