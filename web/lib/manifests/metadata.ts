// Authors and URL of every manifest, from the settings, once per packaging run.
import type { Manifest, Project, WorldPack } from "@/lib/project/model";

export type AuthorsMode = "OVERRIDE" | "MERGE" | "KEEP";

export interface MetadataSettings {
  projectMetadataAuthors: string[];
  projectMetadataAuthorsSelectedType: AuthorsMode;
  projectMetadataUrl?: string;
}

/** The authors a manifest ends up with, from its own list and the settings' list. */
export function mergeAuthors(
  own: readonly string[] | undefined,
  settings: readonly string[],
  mode: AuthorsMode,
): string[] {
  if (own === undefined) return [...settings];
  switch (mode) {
    case "MERGE": {
      const seen = new Set<string>();
      const merged: string[] = [];
      for (const name of [...own, ...settings]) {
        if (name === "" || seen.has(name.toLowerCase())) continue;
        seen.add(name.toLowerCase());
        merged.push(name);
      }
      return merged;
    }
    case "KEEP":
      return own.length === 0 && settings.length > 0 ? [...settings] : [...own];
    default:
      return [...settings];
  }
}

function withMetadata(manifest: Manifest, settings: MetadataSettings, extra: Record<string, unknown> = {}): void {
  const metadata = manifest.metadata ?? {};
  const authors = mergeAuthors(
    metadata.authors,
    settings.projectMetadataAuthors,
    settings.projectMetadataAuthorsSelectedType,
  );
  manifest.metadata = { ...metadata, authors, url: settings.projectMetadataUrl, ...extra };
}

const whenItHasMetadata = (manifest: Manifest | undefined, settings: MetadataSettings) => {
  if (manifest?.metadata) withMetadata(manifest, settings);
};

function worldMetadata(pack: WorldPack | null, settings: MetadataSettings): void {
  if (!pack) return;
  whenItHasMetadata(pack.world?.manifest, settings);
  whenItHasMetadata(pack.resourcePack?.manifest, settings);
  whenItHasMetadata(pack.behaviorPack?.manifest, settings);
}

/** Changes the project's manifests in place, as the run's copy of the project is meant to be changed. */
export function fixProjectMetadata(project: Project, settings: MetadataSettings): void {
  worldMetadata(project.worldPack, settings);
  worldMetadata(project.dynamicWorldPack, settings);
  whenItHasMetadata(project.skinPack?.manifest, settings);
  if (project.texturePack) withMetadata(project.texturePack.manifest, settings);
  if (project.addonPack?.behaviorPack)
    withMetadata(project.addonPack.behaviorPack.manifest, settings, { product_type: "addon" });
  if (project.addonPack?.resourcePack)
    withMetadata(project.addonPack.resourcePack.manifest, settings, { product_type: "addon" });
}
