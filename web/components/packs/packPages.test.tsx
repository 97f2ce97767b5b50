import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_ADDON_PACK, newProject, projectToJson, type PackContent, type Project } from "@/lib/project/model";
import { useModals } from "@/components/modalContext";
import { ModalProvider } from "@/components/ModalProvider";
import { checkAddonPack, checkMapFilesAndForms, checkTextureFilesAndForms } from "@/lib/packaging/checks";
import { useAppStore } from "@/stores/appStore";
import { AddonPage } from "./AddonPage";
import { TexturePackPage } from "./TexturePackPage";
import { WorldPackPage } from "./WorldPackPage";
import { addonProject, loadedPack } from "./testPacks";
import { PAGE_SAVE_SPACING_MS } from "./usePageSave";

vi.mock("next/navigation", () => ({
  useRouter: () => ({ replace: vi.fn(), push: vi.fn(), prefetch: vi.fn() }),
  usePathname: () => "/",
}));

const initial = useAppStore.getState();
const VERSIONS = ["1.21.50", "1.21.40", "1.20.80"].map((value) => ({ value, label: value }));

/** The project file as each save would write it. */
let saves: Project[] = [];

beforeEach(async () => {
  useAppStore.setState(initial, true);
  saves = [];
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
  useAppStore.setState({
    minecraftVersions: VERSIONS,
    saveAllData: vi.fn(async () => {
      saves.push(JSON.parse(projectToJson(useAppStore.getState().project)) as Project);
    }),
  });
});
afterEach(cleanup);

function worldProject(packType: "world" | "dynamic_world" = "world"): Project {
  const project = newProject("p", packType, 0);
  const pack = {
    world: loadedPack("World", { base_game_version: [1, 21, 40], lock_template_options: true }),
    behaviorPack: loadedPack("World Behavior Pack", { min_engine_version: [1, 21, 40] }),
    resourcePack: loadedPack("World Resource Pack", { min_engine_version: [1, 21, 40] }),
  };
  return packType === "world" ? { ...project, worldPack: pack } : { ...project, dynamicWorldPack: pack };
}

function ImportProbe() {
  const { isImportModalOpen, importType } = useModals();
  return <output data-testid="import">{isImportModalOpen ? importType : "closed"}</output>;
}

function show(page: React.ReactNode) {
  return render(
    <ModalProvider>
      {page}
      <ImportProbe />
    </ModalProvider>,
  );
}

const form = (name: string) => document.querySelector<HTMLElement>(`[data-form="${name}"]`)!;
const field = (formName: string, name: string) => form(formName).querySelector<HTMLInputElement>(`[name="${name}"]`)!;
const type = (element: HTMLElement, value: string) => fireEvent.change(element, { target: { value } });
// Past the spacing of the page's saves, so that a save held back behind another has run too.
const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 2 * PAGE_SAVE_SPACING_MS + 10));
  });

describe("world page", () => {
  it.each([
    ["packName", "Sky Islands", (p: Project) => p.worldPack!.world.texts[0]!.packName],
    ["version", "2.3.4", (p: Project) => p.worldPack!.world.manifest.header.version],
    ["minEngineVersion", "1.21.50", (p: Project) => p.worldPack!.world.manifest.header.base_game_version],
    ["packDescription", "Made by us", (p: Project) => p.worldPack!.world.texts[0]!.packDescription],
  ])("the world's %s typed as %j is saved", async (name, typed, read) => {
    useAppStore.setState({ project: worldProject() });
    show(<WorldPackPage kind="WORLD" />);
    type(field("WORLD-world", name), typed);
    await settle();
    const expected = name.endsWith("ersion") ? typed.split(".").map(Number) : typed;
    expect(read(saves.at(-1)!)).toEqual(expected);
  });

  it.each([
    ["behaviorPack", "packName", "Mobs", (p: Project) => p.worldPack!.behaviorPack!.texts[0]!.packName],
    ["behaviorPack", "version", "1.2.3", (p: Project) => p.worldPack!.behaviorPack!.manifest.header.version],
    [
      "resourcePack",
      "minEngineVersion",
      "1.20.80",
      (p: Project) => p.worldPack!.resourcePack!.manifest.header.min_engine_version,
    ],
    [
      "resourcePack",
      "packDescription",
      "Textures",
      (p: Project) => p.worldPack!.resourcePack!.texts[0]!.packDescription,
    ],
  ])("the %s's %s typed as %j is saved", async (part, name, typed, read) => {
    useAppStore.setState({ project: worldProject() });
    show(<WorldPackPage kind="WORLD" />);
    type(field(`WORLD-${part}`, name), typed);
    await settle();
    const expected = name.endsWith("ersion") ? typed.split(".").map(Number) : typed;
    expect(read(saves.at(-1)!)).toEqual(expected);
  });

  it.each([
    ["world", "WORLD-world"],
    ["behaviorPack", "WORLD-behaviorPack"],
  ] as const)("the %s form shows and writes the same language's text", async (part, formName) => {
    const project = worldProject();
    const pack = project.worldPack![part]!;
    // The default language found without regard to case is the second record.
    pack.texts = [
      { packTextLanguage: "de_DE.lang", packName: "Welt", packDescription: "Deutsch", translations: [] },
      { packTextLanguage: "en_us.lang", packName: "World", packDescription: "English", translations: [] },
    ];
    pack.defaultLangIndex = 1;
    useAppStore.setState({ project });
    show(<WorldPackPage kind="WORLD" />);
    expect(field(formName, "packName").value).toBe("World");
    type(field(formName, "packName"), "World 2");
    await settle();
    expect(saves.at(-1)!.worldPack![part]!.texts.map((text) => text.packName)).toEqual(["Welt", "World 2"]);
    expect(field(formName, "packName").value).toBe("World 2");
  });

  it("replaces an outdated base version when shown, and saves it only with the first edit", async () => {
    const project = worldProject();
    project.worldPack!.world.manifest.header.base_game_version = [1, 16, 0];
    project.worldPack!.behaviorPack!.manifest.header.min_engine_version = [1, 16, 100];
    useAppStore.setState({ project });
    show(<WorldPackPage kind="WORLD" />);
    expect(useAppStore.getState().project!.worldPack!.world.manifest.header.base_game_version).toEqual([1, 21, 50]);
    expect(saves).toHaveLength(0);
    type(field("WORLD-world", "packName"), "Renamed");
    await settle();
    expect(saves[0]!.worldPack!.world.manifest.header.base_game_version).toEqual([1, 21, 50]);
    expect(saves[0]!.worldPack!.behaviorPack!.manifest.header.min_engine_version).toEqual([1, 16, 100]);
  });

  it("keeps a version as typed, refuses it with its message until it parses, and never stores a hole", async () => {
    useAppStore.setState({ project: worldProject() });
    show(<WorldPackPage kind="WORLD" />);
    const version = field("WORLD-world", "version");
    for (const typed of ["1", "1.", "1.2", "1.21", "1.21.", "1..0"]) type(version, typed);
    await settle();
    expect(version.value).toBe("1..0");
    expect(within(form("WORLD-world")).getByRole("alert").textContent).toBe("Invalid version number");
    expect(useAppStore.getState().project!.worldPack!.world.manifest.header.version).toEqual([1, 21]);
    const savedVersions = saves.map((saved) => saved.worldPack!.world.manifest.header.version!);
    expect(savedVersions.flat().every(Number.isInteger)).toBe(true);
    expect(savedVersions.at(-1)).toEqual([1, 21]);
    type(version, "1.21.0");
    await settle();
    expect(within(form("WORLD-world")).queryByRole("alert")).toBeNull();
    expect(saves.at(-1)!.worldPack!.world.manifest.header.version).toEqual([1, 21, 0]);
  });

  it("refuses letters in the version box, filters its choices and warns about a version of two parts", () => {
    useAppStore.setState({ project: worldProject() });
    show(<WorldPackPage kind="WORLD" />);
    const box = field("WORLD-world", "minEngineVersion");
    type(box, "1.2a");
    expect(box.value).toBe("1.21.40");
    type(box, "1.21");
    expect(
      within(form("WORLD-world"))
        .getAllByRole("option")
        .map((option) => option.textContent),
    ).toEqual(["1.21.50", "1.21.40"]);
    expect(within(form("WORLD-world")).getByRole("alert").textContent).toBe("Invalid version number");
    fireEvent.mouseDown(within(form("WORLD-world")).getByRole("option", { name: "1.21.50" }));
    expect(box.value).toBe("1.21.50");
    expect(useAppStore.getState().project!.worldPack!.world.manifest.header.base_game_version).toEqual([1, 21, 50]);
    expect(within(form("WORLD-world")).queryByRole("listbox")).toBeNull();
  });

  it("warns about an empty engine version of a pack that is not loaded, but not about a world's empty base version", () => {
    const project = newProject("p", "world", 0);
    project.worldPack!.behaviorPack = { ...DEFAULT_ADDON_PACK().behaviorPack };
    useAppStore.setState({ project });
    show(<WorldPackPage kind="WORLD" />);
    expect(field("WORLD-behaviorPack", "minEngineVersion").disabled).toBe(true);
    expect(within(form("WORLD-behaviorPack")).getByRole("alert").textContent).toBe("Invalid version number");
    expect(within(form("WORLD-world")).queryByRole("alert")).toBeNull();
    expect(within(form("WORLD-resourcePack")).queryByRole("alert")).toBeNull();
  });

  it("saves an edit made while a save runs once that save has finished", async () => {
    let release: () => void = () => undefined;
    useAppStore.setState({
      project: worldProject(),
      saveAllData: vi.fn(async () => {
        const snapshot = JSON.parse(projectToJson(useAppStore.getState().project)) as Project;
        await new Promise<void>((resolve) => (release = resolve));
        saves.push(snapshot);
      }),
    });
    show(<WorldPackPage kind="WORLD" />);
    const name = field("WORLD-world", "packName");
    type(name, "A");
    await settle();
    type(name, "AB");
    type(name, "ABC");
    await act(async () => release());
    await settle();
    await act(async () => release());
    await settle();
    expect(saves.map((saved) => saved.worldPack!.world.texts[0]!.packName)).toEqual(["A", "ABC"]);
  });

  it("deletes a loaded pack to a load button that opens the import dialog", async () => {
    useAppStore.setState({ project: worldProject() });
    show(<WorldPackPage kind="WORLD" />);
    const toggle = within(form("WORLD-behaviorPack")).getByRole("button", { name: "Delete Behavior Pack" });
    await act(async () => fireEvent.click(toggle));
    await settle();
    expect(useAppStore.getState().project!.worldPack!.behaviorPack).toBeUndefined();
    expect(field("WORLD-behaviorPack", "packName").value).toBe("");
    expect(field("WORLD-behaviorPack", "packName").disabled).toBe(true);
    expect(saves.at(-1)!.worldPack!.behaviorPack).toBeUndefined();
    fireEvent.click(within(form("WORLD-behaviorPack")).getByRole("button", { name: "Load Behavior Pack" }));
    expect(screen.getByTestId("import").textContent).toBe("WORLD");
  });
});

describe("dynamic-world page", () => {
  it("saves the dynamic world pack and leaves the world pack untouched", async () => {
    const project = worldProject("dynamic_world");
    const other = worldProject().worldPack!;
    other.world.manifest.header.base_game_version = [1, 16, 0];
    useAppStore.setState({ project: { ...project, worldPack: other } });
    show(<WorldPackPage kind="DYNAMIC_WORLD" />);
    type(field("DYNAMIC_WORLD-world", "packName"), "Shifting Sands");
    await settle();
    const saved = saves.at(-1)!;
    expect(saved.dynamicWorldPack!.world.texts[0]!.packName).toBe("Shifting Sands");
    expect(saved.worldPack).toEqual(JSON.parse(JSON.stringify(other)));
  });
});

describe("load buttons", () => {
  it.each([
    [
      "the world form",
      () => show(<WorldPackPage kind="WORLD" />),
      "WORLD-world",
      "Load World Pack",
      newProject("p", "world", 0),
      "WORLD",
    ],
    [
      "a dynamic world's form",
      () => show(<WorldPackPage kind="DYNAMIC_WORLD" />),
      "DYNAMIC_WORLD-world",
      "Load World Pack",
      newProject("p", "dynamic_world", 0),
      "WORLD",
    ],
    [
      "the world's resource pack",
      () => show(<WorldPackPage kind="WORLD" />),
      "WORLD-resourcePack",
      "Load Resource Pack",
      newProject("p", "world", 0),
      "WORLD",
    ],
    [
      "the add-on's behavior pack",
      () => show(<AddonPage />),
      "ADDON-behaviorPack",
      "Load Behavior Pack",
      newProject("p", "add_on", 0),
      "ADDON",
    ],
    [
      "the texture pack",
      () => show(<TexturePackPage />),
      "texturePack",
      "Load Texture Pack",
      newProject("p", "texture", 0),
      "TEXTURE",
    ],
  ] as const)("%s opens the import dialog in its mode", (_name, mount, formName, label, project, mode) => {
    useAppStore.setState({ project });
    mount();
    expect(field(formName, "packName").disabled).toBe(true);
    fireEvent.click(within(form(formName)).getByRole("button", { name: label }));
    expect(screen.getByTestId("import").textContent).toBe(mode);
  });
});

function textureProject(): Project {
  const project = newProject("p", "texture", 0);
  project.texturePack = {
    ...loadedPack("Crisp", { version: [1, 0, 0] }),
    texts: [
      { packTextLanguage: "es_ES.lang", packName: "Nítido", packDescription: "Texturas", translations: [] },
      { packTextLanguage: "en_US.lang", packName: "Crisp", packDescription: "Textures", translations: [] },
    ],
  };
  return project;
}

describe("texture-pack page", () => {
  it.each([
    ["packName", "Crisper", (p: Project) => p.texturePack!.texts.map((text) => text.packName), ["Crisper", "Crisper"]],
    [
      "packDescription",
      "Sharp",
      (p: Project) => p.texturePack!.texts.map((text) => text.packDescription),
      ["Sharp", "Sharp"],
    ],
    ["version", "2.0.1", (p: Project) => p.texturePack!.manifest.header.version, [2, 0, 1]],
  ])("saves %s typed as %j", async (name, typed, read, expected) => {
    useAppStore.setState({ project: textureProject() });
    show(<TexturePackPage />);
    type(field("texturePack", name), typed);
    await settle();
    expect(read(saves.at(-1)!)).toEqual(expected);
  });

  it("keeps what is being typed while other fields change the pack", async () => {
    useAppStore.setState({ project: textureProject() });
    show(<TexturePackPage />);
    type(field("texturePack", "version"), "1..0");
    type(field("texturePack", "packName"), "Crisper");
    await settle();
    expect(field("texturePack", "version").value).toBe("1..0");
    expect(within(form("texturePack")).getByRole("alert").textContent).toBe("Invalid version number");
    expect(saves.at(-1)!.texturePack!.manifest.header.version).toEqual([1, 0, 0]);
  });

  it("takes the pack again when it changes from outside, and empties the form on delete", async () => {
    useAppStore.setState({ project: textureProject() });
    show(<TexturePackPage />);
    act(() => {
      const project = useAppStore.getState().project!;
      useAppStore.setState({
        project: {
          ...project,
          texturePack: {
            ...project.texturePack!,
            texts: [{ ...project.texturePack!.texts[1]!, packName: "Imported" }],
          },
        },
      });
    });
    expect(field("texturePack", "packName").value).toBe("Imported");
    await act(async () =>
      fireEvent.click(within(form("texturePack")).getByRole("button", { name: "Delete Texture Pack" })),
    );
    await settle();
    for (const name of ["packName", "version", "packDescription"]) {
      expect(field("texturePack", name).value).toBe("");
      expect(field("texturePack", name).disabled).toBe(true);
    }
    expect(saves.at(-1)!.texturePack!.importType).toBe("UNKNOWN");
  });
});

describe("add-on page", () => {
  it.each([
    ["behaviorPack", "packName", "Beasts", (p: Project) => p.addonPack!.behaviorPack.texts[0]!.packName, "Beasts"],
    ["resourcePack", "version", "3.1.0", (p: Project) => p.addonPack!.resourcePack.manifest.header.version, [3, 1, 0]],
    [
      "behaviorPack",
      "minEngineVersion",
      "1.21.40",
      (p: Project) => p.addonPack!.behaviorPack.manifest.header.min_engine_version,
      [1, 21, 40],
    ],
  ])("saves the %s's %s at once", async (part, name, typed, read, expected) => {
    useAppStore.setState({ project: addonProject() });
    show(<AddonPage />);
    type(field(`ADDON-${part}`, name), typed);
    await settle();
    expect(read(saves.at(-1)!)).toEqual(expected);
  });

  it.each([
    ["behaviorPack", "resourcePack"],
    ["resourcePack", "behaviorPack"],
  ] as const)("keeps a removed %s removed while the %s is edited", async (removed, edited) => {
    useAppStore.setState({ project: addonProject() });
    show(<AddonPage />);
    await act(async () =>
      fireEvent.click(
        within(form(`ADDON-${removed}`)).getByRole("button", { name: /^Delete (Behavior|Resource) Pack$/ }),
      ),
    );
    for (const name of ["packName", "version", "minEngineVersion", "packDescription"])
      type(field(`ADDON-${edited}`, name), name === "packName" || name === "packDescription" ? "Kept" : "1.21.40");
    await settle();
    const saved = saves.at(-1)!;
    expect(saved.addonPack).not.toHaveProperty(removed);
    expect(saved.addonPack![edited]!.texts[0]!.packName).toBe("Kept");
    expect(
      within(form(`ADDON-${removed}`)).getByRole("button", { name: /^Load (Behavior|Resource) Pack$/ }),
    ).toBeTruthy();
  });
});

describe("packs named only in their manifests", () => {
  const namedInManifest = (pack: PackContent): PackContent => ({
    ...pack,
    texts: [],
    manifest: { ...pack.manifest, header: { ...pack.manifest.header, name: "Mobs", description: "Adds mobs" } },
  });
  type Holder = (p: Project) => PackContent;
  const cases: [string, () => Project, () => void, string, Holder, (p: Project) => { success: boolean }][] = [
    [
      "an add-on's behavior pack",
      () => {
        const project = addonProject();
        project.addonPack!.behaviorPack = namedInManifest(project.addonPack!.behaviorPack);
        return project;
      },
      () => show(<AddonPage />),
      "ADDON-behaviorPack",
      (p) => p.addonPack!.behaviorPack,
      (p) => checkAddonPack(p.addonPack),
    ],
    [
      "a world's resource pack",
      () => {
        const project = worldProject();
        project.worldPack!.resourcePack = namedInManifest(project.worldPack!.resourcePack!);
        return project;
      },
      () => show(<WorldPackPage kind="WORLD" />),
      "WORLD-resourcePack",
      (p) => p.worldPack!.resourcePack!,
      (p) => checkMapFilesAndForms(p.worldPack),
    ],
    [
      "the texture pack",
      () => {
        const pack = namedInManifest(textureProject().texturePack!);
        pack.manifest.modules = [{ type: "resources", uuid: "module-uuid", version: [1, 0, 0] }];
        return { ...textureProject(), texturePack: pack };
      },
      () => show(<TexturePackPage />),
      "texturePack",
      (p) => p.texturePack!,
      (p) => checkTextureFilesAndForms(p.texturePack),
    ],
  ];

  it.each(cases)("%s shows the manifest's name and description", (_n, project, mount, name) => {
    useAppStore.setState({ project: project() });
    mount();
    expect(field(name, "packName").value).toBe("Mobs");
    expect(field(name, "packDescription").value).toBe("Adds mobs");
  });

  it.each(cases)("%s keeps a typed name in a new record of the default language", async (...args) => {
    const [, project, mount, name, holder, check] = args;
    useAppStore.setState({ project: project() });
    mount();
    type(field(name, "packName"), "Mob Pack");
    await settle();
    const saved = saves.at(-1)!;
    expect(holder(saved).texts).toEqual([
      { packTextLanguage: "en_US.lang", packName: "Mob Pack", packDescription: "Adds mobs", translations: [] },
    ]);
    expect(holder(saved).defaultLangIndex).toBe(0);
    expect(field(name, "packName").value).toBe("Mob Pack");
    expect(check(saved).success).toBe(true);
  });
});

describe("an import that held more packs of a kind than a page edits", () => {
  const carried = (project: Project): Project => ({
    ...project,
    packAnalysis: {
      behaviorPack: { folderName: "Mobs BP/" },
      resourcePack: { folderName: "Mobs RP/" },
      carriedPacks: { behavior: ["Tools BP"], resource: ["Tools RP", "Sounds RP"] },
    },
  });
  const note = () => document.querySelector("[data-note='carried-packs']")?.textContent;

  it.each<[string, () => Project, React.ReactNode, string, string]>([
    [
      "the add-on page",
      () => carried(addonProject()),
      <AddonPage key="a" />,
      "“Tools BP”, “Tools RP”, “Sounds RP”",
      "“Mobs BP”, “Mobs RP”",
    ],
    [
      "a world's page",
      () => carried(worldProject()),
      <WorldPackPage key="w" kind="WORLD" />,
      "“Tools BP”, “Tools RP”, “Sounds RP”",
      "“Mobs BP”, “Mobs RP”",
    ],
    [
      "the texture page",
      () => carried(newProject("t", "texture", 0)),
      <TexturePackPage key="t" />,
      "“Tools RP”, “Sounds RP”",
      "“Mobs RP”",
    ],
  ])("says so on %s, and names the pack the forms show", (_page, project, page, packs, shown) => {
    useAppStore.setState({ project: project() });
    show(page);
    expect(note()).toBe(
      `The pick holds more packs than the project edits: ${packs}. They go into the package as they were picked. ` +
        `The project edits ${shown}, the first of each kind in the pick.`,
    );
  });

  it("says nothing for an import of one pack of each kind", () => {
    useAppStore.setState({ project: addonProject() });
    show(<AddonPage />);
    expect(note()).toBeUndefined();
  });
});
