// The two skins the skin-pack page shows while no skin of the pack is selected.
import type { SkinRecord } from "@/lib/project/model";

/** The textures are assets of the web interface, served beside its pages. */
export const DEFAULT_SKIN_ASSETS = { steve: "/skins/steve_skin.png", alex: "/skins/alex_skin.png" } as const;

export const STEVE_SKIN: Readonly<SkinRecord> = Object.freeze({
  file_name: "steve.png",
  name: "Steve",
  file: null,
  file_path: DEFAULT_SKIN_ASSETS.steve,
  url_blob_path: DEFAULT_SKIN_ASSETS.steve,
  price: "paid",
  model: "default",
});

export const ALEX_SKIN: Readonly<SkinRecord> = Object.freeze({
  file_name: "alex.png",
  name: "Alex",
  file: null,
  file_path: DEFAULT_SKIN_ASSETS.alex,
  url_blob_path: DEFAULT_SKIN_ASSETS.alex,
  price: "paid",
  model: "slim",
});
