// Packs as an import leaves them, for the pack pages' tests.
import { newProject, type PackContent, type Project } from "@/lib/project/model";

export function loadedPack(name: string, header: Record<string, unknown>): PackContent {
  return {
    file: null,
    filePath: "",
    defaultLangIndex: 0,
    importType: "FOLDER",
    texts: [{ packTextLanguage: "en_US.lang", packName: name, packDescription: `${name} text`, translations: [] }],
    manifest: {
      format_version: 2,
      header: { name: "pack.name", uuid: `${name}-uuid`, version: [1, 0, 0], ...header },
      modules: [],
    },
  };
}

/** An add-on project with both its packs loaded. */
export function addonProject(): Project {
  const project = newProject("p", "add_on", 0);
  project.addonPack = {
    behaviorPack: loadedPack("Mobs BP", { min_engine_version: [1, 21, 50] }),
    resourcePack: loadedPack("Mobs RP", { min_engine_version: [1, 21, 50] }),
  };
  return project;
}
