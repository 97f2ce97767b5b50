// @vitest-environment jsdom
// What a page does about the page or the run before it: the page loaded after its web process
// died opens that page's project again on its page and says what became of the packaging run or
// import in flight; the start after a run that was not quit offers that run's project.
import { afterEach, describe, expect, it, vi } from "vitest";
import { skinPackFiles } from "@/lib/import/testing/samplePicks";
import { zipBytes } from "@/lib/import/testing/packFixtures";
import { unpackLikeNative } from "@/lib/import/testing/nativeUnpack";
import { AppRoutes } from "@/lib/routes";
import type { PackagingSteps } from "./packagingSteps";
import { useStepsStore } from "./stepsStore";
import { APPDATA, passingPackagingSteps, setupStore } from "./testStore";

let env: ReturnType<typeof setupStore>;
afterEach(() => {
  env?.uninstall();
  window.history.replaceState(null, "", "/");
});

const DOWNLOADS = "/home/user/Downloads";
const OUTPUT = `${DOWNLOADS}/Knights.zip`;
const NEXT_RUN = "99999999-8888-4777-8666-555555555555";
const PROJECT_DIR = `${APPDATA}/Projects/project-1`;
const state = () => env.store.getState();

const PASSING_STEPS = passingPackagingSteps();

type Page = ReturnType<typeof env.reloadAfterDeath>;

function renamePack(store: Page["store"] | typeof env.store, name: string): void {
  store.getState().updateProject((project) => ({
    ...project,
    skinPack: { ...project.skinPack!, texts: project.skinPack!.texts.map((text) => ({ ...text, packName: name })) },
  }));
}

const packNameOf = (page: Page) => page.store.getState().project?.skinPack?.texts[0]?.packName;
const toastsOf = (mock: ReturnType<typeof vi.fn>, id: string) =>
  mock.mock.calls.filter(([, options]) => (options as { id?: string } | undefined)?.id === id).map(([text]) => text);

/** A started page with a skin project the creator named and saved, shown on the skin page. */
async function namedProjectOnItsPage(steps: PackagingSteps = PASSING_STEPS): Promise<void> {
  env = setupStore({}, { packagingSteps: steps });
  env.onKillablePage();
  env.shell.on("plugin:dialog|save", () => OUTPUT);
  env.shell.on("package_pack", () => true);
  await env.startUp();
  await state().createProject("skin");
  renamePack(env.store, "Knights of Dawn");
  await state().saveAllData();
  window.history.replaceState(null, "", AppRoutes.PROJECT.SKIN_PACK);
}

describe("the page loaded after its web process died", () => {
  it("opens the project that was open, with its typed names, on the page it was on", async () => {
    await namedProjectOnItsPage();
    const page = env.reloadAfterDeath();
    // From the moment the pages show, the project pages have the project, or wait for it rather
    // than send the creator to the start page.
    const leftWithout: string[] = [];
    page.store.subscribe((now) => {
      if (now.isLanguageLoaded && !now.project && !now.reopeningProject)
        leftWithout.push(now.outputLogs.at(-1)?.message ?? "");
    });
    await page.startUp();
    expect(leftWithout).toEqual([]);
    const reopened = page.store.getState();
    expect(reopened.reopeningProject).toBe(false);
    expect(reopened.project?.uuid).toBe("project-1");
    expect(packNameOf(page)).toBe("Knights of Dawn");
    const { sidebarSteps, currentStep } = useStepsStore.getState();
    expect(sidebarSteps.stepsPath[currentStep]).toBe(AppRoutes.PROJECT.SKIN_PACK);
    expect(reopened.reopenOffer).toBeNull();
  });

  it("opens nothing after a plain page load", async () => {
    await namedProjectOnItsPage();
    const page = env.restartAfterKill(env.shell.sessionUuid);
    await page.startUp();
    expect(page.store.getState().project).toBeNull();
  });

  it.each<[string, () => unknown, (page: Page) => void]>([
    [
      "a finished archive",
      () => true,
      (page) => {
        expect(toastsOf(page.notify.success, "packaging-after-reload")).toEqual([
          `The package that was being made when the page stopped is finished: ${OUTPUT}`,
        ]);
        expect(page.store.getState().outputZipFile).toBe(OUTPUT);
      },
    ],
    [
      "an output folder removed meanwhile",
      () => {
        throw `cannot write the archive ${OUTPUT}: the folder it goes into is gone (No such file or directory) (cause: folder-gone)`;
      },
      (page) => {
        expect(toastsOf(page.notify.error, "packaging-after-reload")).toEqual([
          "The package that was being made when the page stopped could not be finished: The folder chosen for the package is gone. Choose another place for it.",
        ]);
        expect(page.store.getState().outputZipFile).not.toBe(OUTPUT);
      },
    ],
  ])("says what became of a packaging run in flight: %s", async (_name, answer, told) => {
    await namedProjectOnItsPage();
    env.shell.on("package_pack", answer);
    const zip = env.shell.hold("package_pack");
    void state().packageProject(true);
    await zip.reached;

    const page = env.reloadAfterDeath();
    const starting = page.startUp();
    // The run still writes: the page says so, and no run or write on its tree starts meanwhile.
    await vi.waitFor(() =>
      expect(toastsOf(page.notify.loading, "packaging-after-reload")).toEqual([
        `The page stopped while a package was being made; it is still being finished: ${OUTPUT}`,
      ]),
    );
    expect(page.store.getState().project?.uuid).toBe("project-1");
    expect(page.store.getState().packagingRunning).toBe(true);
    expect(page.store.getState().treeBusy("project-1")).toBe(true);
    zip.release();
    await starting;
    told(page);
    expect(page.store.getState().packagingRunning).toBe(false);
  });

  it("says at once what a run that ended before the page came back answered", async () => {
    await namedProjectOnItsPage();
    const zip = env.shell.hold("package_pack");
    void state().packageProject(true);
    await zip.reached;
    const page = env.reloadAfterDeath();
    zip.release();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await page.startUp();
    expect(toastsOf(page.notify.success, "packaging-after-reload")).toHaveLength(1);
    expect(toastsOf(page.notify.loading, "packaging-after-reload")).toEqual([]);
  });

  it("says that a run stopped before its archive was asked for made no package", async () => {
    const preparing = new Promise<never>(() => undefined);
    await namedProjectOnItsPage(passingPackagingSteps({ skin: () => preparing }));
    void state().packageProject(true);
    await vi.waitFor(() => expect(env.shell.callsOf("plugin:window|set_page_note")).toHaveLength(1));
    const page = env.reloadAfterDeath();
    await page.startUp();
    expect(toastsOf(page.notify.error, "packaging-after-reload")).toEqual([
      "The page stopped while a package was being prepared, so no package was made. Start packaging again.",
    ]);
    expect(env.shell.callsOf("package_pack")).toEqual([]);
  });

  it("says nothing of a run that had ended before the page died", async () => {
    await namedProjectOnItsPage();
    expect(await state().packageProject(true)).toBe(true);
    const page = env.reloadAfterDeath();
    await page.startUp();
    expect(page.notify.error).not.toHaveBeenCalled();
    expect(toastsOf(page.notify.success, "packaging-after-reload")).toEqual([]);
  });

  it("says that an import from the start page ended with its page", async () => {
    env = setupStore();
    env.onKillablePage();
    env.shell.on("decompress_zip_file", unpackLikeNative(env.shell));
    await env.startUp();
    env.shell.files.set(`${DOWNLOADS}/Skins.zip`, zipBytes(skinPackFiles));
    env.shell.on("plugin:dialog|open", () => `${DOWNLOADS}/Skins.zip`);
    await state().openFileOrFolder("NORMAL", false);
    const unpack = env.shell.hold("decompress_zip_file");
    void state().importPack("NORMAL");
    await unpack.reached;

    const page = env.reloadAfterDeath();
    const starting = page.startUp();
    await vi.waitFor(() =>
      expect(toastsOf(page.notify.error, "import-after-reload")).toEqual([
        "The page stopped during the import of Skins.zip, so nothing of it was added. Import it again.",
      ]),
    );
    unpack.release();
    await starting;
    expect(page.store.getState().project).toBeNull();
  });
});

describe("the start after a run that was not quit", () => {
  async function killedWithNamedProject(): Promise<Page> {
    await namedProjectOnItsPage();
    return env.restartAfterKill(NEXT_RUN);
  }

  it("offers the run's project, and accepting opens it with its typed names", async () => {
    const page = await killedWithNamedProject();
    await page.startUp();
    expect(page.store.getState().project).toBeNull();
    expect(page.store.getState().reopenOffer).toEqual({ uuid: "project-1", name: "Knights of Dawn" });
    expect(await page.store.getState().acceptReopenOffer()).toBe(true);
    expect(page.store.getState().reopenOffer).toBeNull();
    expect(page.store.getState().project?.uuid).toBe("project-1");
    expect(packNameOf(page)).toBe("Knights of Dawn");
    // This run names the project from now on: a kill of it offers the project again.
    const session = JSON.parse(env.shell.readText(`${APPDATA}/Sessions/${NEXT_RUN}/session.json`)!) as {
      project: { uuid: string };
    };
    expect(session.project.uuid).toBe("project-1");
  });

  it("keeps the project's files when the creator declines, and the offer goes", async () => {
    const page = await killedWithNamedProject();
    await page.startUp();
    page.store.getState().declineReopenOffer();
    expect(page.store.getState().reopenOffer).toBeNull();
    expect(env.shell.has(`${PROJECT_DIR}/project.json`)).toBe(true);
    // Only this run is the last one now: its next start offers nothing of the earlier.
    const later = env.restartAfterKill("77777777-6666-4555-8444-333333333333");
    await later.startUp();
    expect(later.store.getState().reopenOffer).toBeNull();
  });

  it("offers nothing after the creator quit", async () => {
    await namedProjectOnItsPage();
    await state().markRunQuit();
    const page = env.restartAfterKill(NEXT_RUN);
    await page.startUp();
    expect(page.store.getState().reopenOffer).toBeNull();
  });

  it("spares the offered project from the age cleanup while it is offered", async () => {
    await namedProjectOnItsPage();
    const page = env.restartAfterKill(NEXT_RUN);
    env.shell.makeDirs(`${APPDATA}/Projects/stale`);
    for (const folder of [PROJECT_DIR, `${APPDATA}/Projects/stale`]) env.shell.mtimes.set(folder, 0);
    // Asked for as the start asks for it, once the settings are in, before the look at the last run.
    const starting = page.startUp();
    await page.store.getState().cleanOldProjects(1);
    await starting;
    await vi.waitFor(() => expect(env.shell.has(`${APPDATA}/Projects/stale`)).toBe(false));
    expect(page.store.getState().reopenOffer?.uuid).toBe("project-1");
    expect(env.shell.has(`${PROJECT_DIR}/project.json`)).toBe(true);
  });
});
