// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { initializeCanvas, writePsd } from "ag-psd";
import type { ImageBackend } from "@/lib/art/imageCodec";
import { APPDATA, NOW, setupStore } from "./testStore";
import { useStepsStore } from "./stepsStore";

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());

const SETTINGS = `${APPDATA}/settings.json`;
const SESSION_ID = "11111111-2222-4333-8444-555555555555";
const SESSION = `${APPDATA}/Sessions/${SESSION_ID}/session.json`;
const NATIVE_SESSION = `{\n  "uuid": "${SESSION_ID}",\n  "date": "2026-01-01T10:00:00Z",\n  "changed": false,\n  "app_data_path": "${APPDATA}"\n}`;

const VERSIONS =
  '[{"value":"1.21.50","label":"1.21.50"},{"value":"1.21.40","label":"1.21.40"},{"value":"1.20.80","label":"1.20.80"}]';
const settingsBytes = (language: string, extra = "") =>
  `{"debug":false,"minecraftVersions":${VERSIONS},"defaultPartnerArt":null,"defaultPartnerArtEnabled":false,` +
  `"autoImportFile":false,"autoImportPackIcon":true,"deleteProjectEveryTime":5,"language":"${language}",` +
  `"animatedLayout":true,"projectMetadataAuthors":[],"projectMetadataAuthorsSelectedType":"OVERRIDE"${extra}}`;

const NEW_SKIN_PROJECT = (uuid: string, created: number, updated: number) =>
  `{"uuid":"${uuid}","packType":"skin","addonPack":null,"dateCreated":${created},"dateUpdated":${updated},` +
  `"worldPack":null,"dynamicWorldPack":null,"skinPack":{"manifest":{"format_version":2,"header":{"name":"pack.name",` +
  `"uuid":"","version":[1,0,0]},"modules":[{"type":"skin_pack","uuid":"","version":[1,0,0]}],"metadata":{}},` +
  `"skinList":[],"skinsJSON":{"skins":[],"serialize_name":"","localization_name":""},"skinResolution":null,` +
  `"texts":[{"packTextLanguage":"en_US.lang","packName":"","packDescription":"","translations":[]}],` +
  `"defaultLangIndex":0,"importType":"UNKNOWN"},"texturePack":null,"arts":{"keyArt":null,"partnerArt":null,` +
  `"panorama":null,"marketingArts":[],"storeArts":[],"packIcon":null,"thumbnail":null,"worldIcon":null,` +
  `"resourcePackIcon":null,"behaviorPackIcon":null,"textureIcon":null},"paths":{"basePath":"","outPath":"",` +
  `"fileOrFolderPath":""},"packAnalysis":null,"initialAnalyzeResult":null,"creationType":"new"}`;

describe("settings.json", () => {
  it("is created on a first start with English whatever the locale", async () => {
    env = setupStore({ locale: "fr-FR" });
    await env.startUp();
    const state = env.store.getState();
    expect(state.loaded).toBe(true);
    expect(state.language).toBe("en");
    expect(state.t("home.start")).toBe("Start");
    expect(env.shell.readText(SETTINGS)).toBe(settingsBytes("en"));
    expect(env.tmpFiles()).toEqual([]);
  });

  it.each([
    ["es-ES", "es", "Empezar"],
    ["fr-CA", "fr", "Commencer"],
    ["pt-BR", "en", "Start"],
    [null, "en", "Start"],
  ])("without a language, locale %s chooses %s", async (locale, language, start) => {
    env = setupStore({ locale });
    env.shell.writeText(SETTINGS, '{"debug":true}');
    await env.startUp();
    expect(env.store.getState().language).toBe(language);
    expect(env.store.getState().t("home.start")).toBe(start);
    expect(env.trackAnalytic).toHaveBeenCalledWith("language", language);
    expect(JSON.parse(env.shell.readText(SETTINGS)!).language).toBe(language);
  });

  it("keeps a language without a dictionary and shows English", async () => {
    env = setupStore();
    env.shell.writeText(SETTINGS, '{"language":"de"}');
    await env.startUp();
    expect(env.store.getState().language).toBe("de");
    expect(env.store.getState().t("home.start")).toBe("Start");
    expect(env.logger.warn).toHaveBeenCalledWith("Loading Default Messages for EN_US");
    expect(env.shell.readText(SETTINGS)).toBe(settingsBytes("de"));
  });

  it("forgets the partner-art flag, keeps the metadata url and writes the stored values in order", async () => {
    env = setupStore();
    env.shell.writeText(
      SETTINGS,
      '{"projectMetadataUrl":"https://example.test","language":"fr","defaultPartnerArtEnabled":true,"deleteProjectEveryTime":14,"autoImportFile":true}',
    );
    await env.startUp();
    expect(env.store.getState().defaultPartnerArtEnabled).toBe(false);
    expect(env.shell.readText(SETTINGS)).toBe(
      settingsBytes("fr", ',"projectMetadataUrl":"https://example.test"')
        .replace('"autoImportFile":false', '"autoImportFile":true')
        .replace('"deleteProjectEveryTime":5', '"deleteProjectEveryTime":14'),
    );
  });

  it.each([
    ["{not json", "Expected property name"],
    ["[1,2]", "the settings file holds no object"],
    ['"text"', "the settings file holds no object"],
  ])("a damaged file %j is kept beside, named in the toast, and replaced by the defaults", async (content, problem) => {
    env = setupStore();
    env.shell.writeText(`${SETTINGS}.bad`, "an earlier damage");
    env.shell.writeText(SETTINGS, content);
    await expect(env.startUp()).resolves.toBeUndefined();
    expect(env.store.getState().isLanguageLoaded).toBe(true);
    expect(env.shell.readText(`${SETTINGS}.bad`)).toBe(content);
    const [text, options] = env.notify.error.mock.calls[0]!;
    expect(text).toContain(problem);
    expect(text).toContain("settings.json.bad");
    expect(options).toEqual({ id: "settings-file-invalid" });
    expect(env.shell.readText(SETTINGS)).toBe(settingsBytes("en"));
  });

  it("leaves the old file whole when the new one cannot be put in place", async () => {
    env = setupStore();
    env.shell.writeText(SETTINGS, "{}");
    env.shell.on("plugin:fs|write_file_atomically", () => {
      throw "failed to write_file_atomically: disk full";
    });
    await expect(env.store.getState().saveSettings(0)).rejects.toThrow("disk full");
    expect(env.shell.readText(SETTINGS)).toBe("{}");
    expect(env.tmpFiles()).toEqual([]);
  });

  it("never lets an older write land after a newer one", async () => {
    env = setupStore();
    await env.startUp();
    let writes = 0;
    const firstWrite = env.shell.hold(
      "plugin:fs|write_file_atomically",
      (args) => args.path === SETTINGS && writes++ === 0,
    );
    const older = env.store.getState().changeAutoImportFile(true);
    await firstWrite.reached;
    const newer = env.store.getState().changeAutoImportFile(false);
    // Time enough for the newer write to finish if nothing kept it behind the older one.
    for (let tick = 0; tick < 5; tick += 1) await new Promise((resolve) => setTimeout(resolve, 0));
    firstWrite.release();
    await Promise.all([older, newer]);
    expect(JSON.parse(env.shell.readText(SETTINGS)!).autoImportFile).toBe(false);
  });

  it("saves nothing when the current language is chosen again", async () => {
    env = setupStore();
    await env.startUp();
    const writes = env.shell.callsOf("plugin:fs|write_file_atomically").length;
    expect(writes).toBeGreaterThan(0);
    await env.store.getState().changeLanguage("en");
    expect(env.shell.callsOf("plugin:fs|write_file_atomically")).toHaveLength(writes);
  });
});

describe("session.json and project.json", () => {
  it("rewrites the native record with four spaces and the open project", async () => {
    env = setupStore();
    env.shell.writeText(SESSION, NATIVE_SESSION);
    const state = () => env.store.getState();
    await state().loadSession();
    await state().saveAllData();
    expect(env.shell.readText(SESSION)).toBe(
      `{\n    "uuid": "${SESSION_ID}",\n    "date": "2026-01-01T10:00:00Z",\n    "changed": false,\n    "app_data_path": "${APPDATA}",\n    "project": null\n}`,
    );
    expect(env.shell.listTree(`${APPDATA}/Projects`)).toEqual([]);

    env.setClock(NOW);
    await state().createProject("skin");
    const onDisk = env.shell.readText(`${APPDATA}/Projects/project-1/project.json`);
    // Created at NOW; the session is written first (dateUpdated NOW), the project file one save later.
    const saved = state().project!.dateUpdated;
    expect(saved).toBeGreaterThan(NOW);
    expect(onDisk).toBe(NEW_SKIN_PROJECT("project-1", NOW, saved));
    // The native members indented as before; the project compact, in the file form of project.json.
    expect(env.shell.readText(SESSION)).toBe(
      `{\n    "uuid": "${SESSION_ID}",\n    "date": "2026-01-01T10:00:00Z",\n    "changed": false,\n    "app_data_path": "${APPDATA}",\n    "project": ${NEW_SKIN_PROJECT("project-1", NOW, NOW)}\n}`,
    );
    expect(env.tmpFiles()).toEqual([]);
  });

  it("loads a session file whose project is indented, as earlier builds wrote it, and keeps its native members", async () => {
    env = setupStore();
    const native = JSON.parse(NATIVE_SESSION) as Record<string, unknown>;
    const project = JSON.parse(NEW_SKIN_PROJECT("project-0", NOW, NOW)) as Record<string, unknown>;
    env.shell.writeText(SESSION, JSON.stringify({ ...native, project }, null, 4));
    const state = () => env.store.getState();
    await state().loadSession();
    expect(state().session).toEqual(native);
    await state().createProject("skin");
    const saved = JSON.parse(env.shell.readText(SESSION)!) as Record<string, unknown>;
    expect(Object.keys(saved)).toEqual(["uuid", "date", "changed", "app_data_path", "project"]);
    expect(saved).toMatchObject(native);
    expect((saved.project as { uuid: string }).uuid).toBe("project-1");
  });

  it("writes the project alone when no native record was there", async () => {
    env = setupStore();
    await env.store.getState().loadSession();
    expect(env.shell.readText(SESSION)).toBe('{\n    "project": null\n}');
  });

  it("asks again for an identifier that is still empty at start", async () => {
    let asked = 0;
    env = setupStore();
    env.shell.on("get_session_uuid", () => (++asked < 4 ? "" : "late-id"));
    await env.store.getState().loadSession();
    expect(env.store.getState().sessionUUID).toBe("late-id");
    expect(env.shell.has(`${APPDATA}/Sessions/late-id/session.json`)).toBe(true);
  });

  it("gives up after five seconds, then keeps the native members once the identifier comes", async () => {
    env = setupStore({ sessionUuid: "" });
    const state = () => env.store.getState();
    await state().loadSession();
    expect(state().sessionUUID).toBe("");
    expect(env.shell.callsOf("get_session_uuid").length).toBeGreaterThan(1);
    expect(env.store.getState().loadedSession).toBe(true);
    expect(env.shell.has(`${APPDATA}/Sessions/session.json`)).toBe(true);

    env.shell.sessionUuid = SESSION_ID;
    env.shell.writeText(SESSION, NATIVE_SESSION);
    await state().saveSession();
    const saved = JSON.parse(env.shell.readText(SESSION)!);
    expect(saved).toEqual({ ...JSON.parse(NATIVE_SESSION), project: null });
  });

  it("creates a missing session folder before writing", async () => {
    env = setupStore();
    await env.store.getState().loadSession();
    env.shell.files.clear();
    env.shell.dirs.clear();
    env.shell.makeDirs(APPDATA);
    await env.store.getState().saveSession();
    expect(env.shell.readText(SESSION)).toBe('{\n    "project": null\n}');
  });

  it("opens the pages on a damaged session file and replaces it on the next save", async () => {
    env = setupStore();
    env.shell.writeText(SESSION, '{"uuid": ');
    await expect(env.store.getState().loadSession()).resolves.toBeUndefined();
    expect(env.notify.error).toHaveBeenCalledWith("bw.unknownError", { id: "session-file-invalid" });
    await env.store.getState().saveSession();
    expect(env.shell.readText(SESSION)).toBe('{\n    "project": null\n}');
  });

  it("does nothing outside the desktop shell", async () => {
    env = setupStore();
    env.uninstall();
    await env.store.getState().loadSession();
    await env.store.getState().createProject("world");
    expect(env.store.getState().loadedSession).toBe(false);
    expect(env.store.getState().project?.packType).toBe("world");
    expect(env.shell.calls).toEqual([]);
  });
});

describe("changing and removing projects", () => {
  async function openProject(...kinds: Parameters<ReturnType<typeof env.store.getState>["createProject"]>[0][]) {
    await env.store.getState().loadSession();
    for (const kind of kinds) await env.store.getState().createProject(kind);
    return env.store.getState().project!;
  }

  it("removes only the folder of the pack that goes", async () => {
    env = setupStore();
    const project = await openProject("world", "texture");
    const out = `${APPDATA}/Projects/${project.uuid}/out/Content`;
    env.shell.writeText(`${out}/world_template/level.dat`, "w");
    env.shell.writeText(`${out}/resource_packs/Default_Pack/manifest.json`, "r");
    await env.store.getState().createProject("texture");
    expect(env.store.getState().project?.packType).toBe("world");
    expect(env.shell.has(`${out}/world_template/level.dat`)).toBe(true);
    expect(env.shell.has(`${out}/resource_packs`)).toBe(false);
  });

  it("choosing the single pack again deletes the project and its folder", async () => {
    env = setupStore();
    const project = await openProject("skin");
    expect(useStepsStore.getState().steps).toBe(4);
    await env.store.getState().createProject("skin");
    expect(env.store.getState().project).toBeNull();
    expect(env.shell.has(`${APPDATA}/Projects/${project.uuid}`)).toBe(false);
    expect(useStepsStore.getState().sidebarSteps.stepsPath).toEqual(["/"]);
  });

  it("steps back and forth within the steps and answers home past either end", async () => {
    env = setupStore();
    await openProject("world");
    const state = () => env.store.getState();
    expect(state().goBackward()).toBe("/");
    expect(useStepsStore.getState().currentStep).toBe(0);
    expect([state().goForward(), state().goForward(), state().goForward(), state().goForward()]).toEqual([
      "/project/art/",
      "/project/world/",
      "/project/package/",
      "/",
    ]);
    expect(useStepsStore.getState().currentStep).toBe(3);
  });

  describe("old-project clean-up", () => {
    const DAY = 86_400_000;
    async function projectsAged(ages: Record<string, number>) {
      for (const [name, age] of Object.entries(ages)) {
        env.shell.makeDirs(`${APPDATA}/Projects/${name}`);
        env.shell.mtimes.set(`${APPDATA}/Projects/${name}`, NOW - age);
      }
    }
    const remaining = () =>
      env.shell.listTree(`${APPDATA}/Projects`).map((path) => path.slice(`${APPDATA}/Projects/`.length));
    const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

    it.each([
      ["5 days", 5, ["exact"]],
      ["0 days", 0, ["exact", "older"]],
      ["-1 days", -1, ["exact", "older"]],
      ["no threshold", undefined, ["exact", "older"]],
    ])("with %s keeps %j", async (_name, threshold, kept) => {
      env = setupStore();
      await projectsAged({ exact: 5 * DAY, older: 5 * DAY + 1 });
      env.setClock(NOW);
      await env.store.getState().cleanOldProjects(threshold);
      await settle();
      expect(remaining()).toEqual(kept);
    });

    it("never removes the open project", async () => {
      env = setupStore();
      const project = await openProject("skin");
      env.shell.mtimes.set(`${APPDATA}/Projects/${project.uuid}`, NOW - 30 * DAY);
      await projectsAged({ stale: 30 * DAY });
      env.setClock(NOW);
      await env.store.getState().cleanOldProjects(1);
      await settle();
      expect(remaining()).toEqual([project.uuid, `${project.uuid}/project.json`]);
    });
  });
});

describe("default partner art", () => {
  const image = (width: number, height: number) => ({ width, height, url: "blob:art" });

  describe("chosen as a layered file", () => {
    beforeAll(() => {
      // The test page has no canvas; ag-psd only needs somewhere to put the composite's pixels.
      initializeCanvas(
        () => {
          throw new Error("no canvas in tests");
        },
        (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }) as ImageData,
      );
    });

    function layeredSetup() {
      const rendered: unknown[][] = [];
      const loaded: Blob[] = [];
      const imageBackend: ImageBackend = {
        load: async () => ({ width: 0, height: 0, src: "" }),
        release: () => {},
        render: async () => null,
        renderPixels: async (pixels, type, quality) => {
          rendered.push([pixels.width, pixels.height, type, quality]);
          return new Blob([new Uint8Array([0xff, 0xd8, 0xff, 0xe0])], { type: "image/jpeg" });
        },
        transcode: async () => null,
      };
      env = setupStore(
        {},
        {
          imageBackend,
          images: {
            load: async (file: Blob) => {
              loaded.push(file);
              return image(1920, 1080);
            },
            toJpeg: async () => new File(["jpeg-bytes"], "defaultPartnerArt.jpg"),
          },
        },
      );
      return { rendered, loaded };
    }

    it("takes the composite image as a JPEG at quality 0.9", async () => {
      const { rendered, loaded } = layeredSetup();
      const layered = new File(
        [
          writePsd({
            width: 4,
            height: 3,
            imageData: { width: 4, height: 3, data: new Uint8ClampedArray(48).fill(255) },
          }),
        ],
        "Partner.PSD",
      );
      await env.store.getState().chooseDefaultPartnerArt(layered);
      expect(rendered).toEqual([[4, 3, "image/jpeg", 0.9]]);
      expect(loaded.map((file) => [(file as File).name, file.type])).toEqual([["Partner.jpg", "image/jpeg"]]);
      expect(env.notify.error).not.toHaveBeenCalled();
      expect(env.shell.readText(`${APPDATA}/Assets/defaultPartnerArt.jpg`)).toBe("jpeg-bytes");
    });

    it("refuses a layered file it cannot read with the format message", async () => {
      const { loaded } = layeredSetup();
      await env.store.getState().changeLanguage("en", false);
      await env.store.getState().chooseDefaultPartnerArt(new File(["not layered"], "broken.psd"));
      expect(env.notify.error).toHaveBeenCalledWith("Image must be a .png | .jpg | jpeg file");
      expect(loaded).toEqual([]);
      expect(env.shell.has(`${APPDATA}/Assets`)).toBe(false);
    });
  });

  it("refuses an image that is not 1920 x 1080 and stores nothing", async () => {
    env = setupStore(
      {},
      { images: { load: async () => image(1919, 1080), toJpeg: async () => new File(["j"], "defaultPartnerArt.jpg") } },
    );
    const result = await env.store
      .getState()
      .uploadDefaultPartnerArt(new File(["x"], "wide.png", { type: "image/png" }));
    expect(result).toEqual({
      success: false,
      message: "project.views.art.errors.imageDifferentSize",
      correctSize: "1920 x 1080px",
      fileName: "wide.png",
    });
    expect(env.shell.has(`${APPDATA}/Assets`)).toBe(false);
  });

  it("stores the JPEG, gives it to every new project and forgets it after deletion", async () => {
    env = setupStore(
      {},
      {
        images: {
          load: async () => image(1920, 1080),
          toJpeg: async () => new File(["jpeg-bytes"], "defaultPartnerArt.jpg"),
        },
      },
    );
    await env.store.getState().loadSession();
    await expect(
      env.store.getState().uploadDefaultPartnerArt(new File(["x"], "art.png", { type: "image/png" })),
    ).resolves.toEqual({ success: true });
    expect(env.shell.readText(`${APPDATA}/Assets/defaultPartnerArt.jpg`)).toBe("jpeg-bytes");
    const saved = JSON.parse(env.shell.readText(SETTINGS)!);
    expect(saved.defaultPartnerArt).toMatchObject({
      file: {},
      path: `${APPDATA}/Assets/defaultPartnerArt.jpg`,
      url_blob_path: "blob:art",
    });
    expect(saved.defaultPartnerArtEnabled).toBe(true);
    const project = await env.store.getState().createProject("world");
    expect(project?.arts.partnerArt?.path).toBe(`${APPDATA}/Assets/defaultPartnerArt.jpg`);

    await env.store.getState().deleteDefaultPartnerArt();
    expect(env.shell.has(`${APPDATA}/Assets/defaultPartnerArt.jpg`)).toBe(false);
    expect(JSON.parse(env.shell.readText(SETTINGS)!)).toMatchObject({
      defaultPartnerArt: null,
      defaultPartnerArtEnabled: false,
    });
    expect(env.store.getState().project?.arts.partnerArt).not.toBeNull();
  });
});
