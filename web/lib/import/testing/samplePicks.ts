// Test helper: the packs the import tests pick, as the files of an archive or a folder.
import { BOM, manifests, PNG_BYTES, SKINS_JSON, type Files } from "./packFixtures";

export const skinPackFiles: Files = [
  ["Skins/Content/skin_pack/manifest.json", BOM + manifests.skin],
  ["Skins/Content/skin_pack/skins.json", SKINS_JSON],
  ["Skins/Content/skin_pack/texts/en_US.lang", "skinpack.MySkins=My Skins\nskin.MySkins.steve_red=Red Steve"],
  ["Skins/Content/skin_pack/steve_red.png", PNG_BYTES],
  ["Skins/Content/skin_pack/alex_blue.png", PNG_BYTES],
  ["Skins/Marketing Art/Skins_MarketingKeyArt.jpg", PNG_BYTES],
];

// Its skin list holds no skin, so the skin pack's read fails.
export const skinPackWithoutSkins: Files = skinPackFiles.map(([name, content]): [string, string | Uint8Array] =>
  name.endsWith("skins.json") ? [name, '{"skins": []}'] : [name, content],
);

/** A resource pack as its own folder, with no package tree around it. */
export const looks: Files = [
  ["Looks/manifest.json", manifests.resource],
  ["Looks/pack_icon.png", PNG_BYTES],
  ["Looks/textures/a.png", PNG_BYTES],
];

export const addonFiles: Files = [
  ["MyBP/manifest.json", manifests.behavior],
  ["MyBP/scripts/main.js", "console.log(1)"],
  ["MyRP/manifest.json", manifests.resource],
  ["MyRP/textures/a.png", PNG_BYTES],
];

/** A world with its manifest, as a .mcworld holds it. */
export const worldFiles: Files = [
  ["level.dat", "level"],
  ["levelname.txt", "My World"],
  ["db/CURRENT", "x"],
  ["manifest.json", manifests.world],
];
