// The user's settings: loading "settings.json" at start, saving it, and the operations that change it.
import { failureText } from "@/lib/errors";
import { languageFromLocale } from "@/lib/i18n/translate";
import { oneAtATime } from "@/lib/persist/oneAtATime";
import { joinPath } from "@/lib/paths";
import { writeTextAtomically } from "@/lib/persist/atomicWrite";
import {
  INITIAL_SETTINGS,
  readStoredSettings,
  settingsToJson,
  storedSettingsOf,
  type ChangelogEntry,
  type ProjectAuthorsSelectedType,
  type StoredSettings,
} from "@/lib/settings/settingsFile";
import { toVersionChoices, type VersionChoice } from "@/lib/settings/versions";
import { appDataDir, commands, convertFileSrc, fs, isDesktopShell, os } from "@/lib/shell";
import type { AppStore, Slice } from "./types";
import { recordedSave } from "./sessionSlice";
import { convertPsdToJpeg } from "@/lib/art/psd";

export interface SettingsSlice extends StoredSettings {
  changelogs: ChangelogEntry[];
  loaded: boolean;
  /** Reads "settings.json" and applies it; the online lists are refreshed by `refreshOnlineLists`. */
  loadSettings: () => Promise<void>;
  /** Fetches the version list and the changelog, then saves; started at start-up and never waited for. */
  refreshOnlineLists: () => Promise<void>;
  saveSettings: (delay?: number) => Promise<boolean>;
  /** Writes now what a save still waiting out its delay would write; nothing when none waits. */
  flushSettings: () => Promise<void>;
  changeDebug: (value: boolean) => Promise<void>;
  changeAutoImportPackIcon: (value: boolean) => Promise<void>;
  changeAutoImportFile: (value: boolean) => Promise<void>;
  changeAnimatedLayout: (value: boolean) => Promise<void>;
  changeDeleteProjectEveryTime: (value: number) => void;
  changeProjectAuthors: (authors: string[]) => void;
  setProjectAuthorsSelectedType: (mode: ProjectAuthorsSelectedType) => void;
  getLatestMinecraftVersions: (force?: boolean) => Promise<void>;
  getLatestChangelogs: () => Promise<void>;
  uploadDefaultPartnerArt: (file: File) => Promise<UploadResult>;
  /** The Settings dialog's pick of a partner art: checks the file's type, uploads it, and says what went wrong. */
  chooseDefaultPartnerArt: (file: File) => Promise<void>;
  deleteDefaultPartnerArt: () => Promise<void>;
}

export interface UploadResult {
  success: boolean;
  message?: string;
  correctSize?: string;
  fileName?: string;
}

const PARTNER_ART_PSD_QUALITY = 0.9;

export const settingsFilePath = async () => joinPath(await appDataDir(), "settings.json");

export const createSettingsSlice: Slice<SettingsSlice> = (deps) => (set, get) => {
  // Written one at a time with the values current when the write starts, so an older write
  // never lands after a newer one.
  const writeSettingsFile = oneAtATime(async () => {
    await writeTextAtomically(await settingsFilePath(), settingsToJson(storedSettingsOf(get())));
  });
  // From the start of the load until the file has been read (or found missing, or kept aside as
  // damaged): a file that could not be read is the creator's settings, not to be written over.
  let fileUnread = false;
  const writeSettings = async () => {
    if (fileUnread) throw new Error("the settings file could not be read, so it is not written over");
    await recordedSave(get(), "settings", writeSettingsFile);
  };
  const wait = (ms: number) => (ms > 0 ? deps.sleep(ms) : Promise.resolve());
  // Saves wait a moment so that a run of changes is written once; closing the window must not
  // drop the last of them.
  let waitingSaves = 0;

  const toggle =
    (field: "debug" | "autoImportPackIcon" | "autoImportFile" | "animatedLayout", event: string) =>
    async (value: boolean) => {
      set({ [field]: value } as Partial<AppStore>);
      await get().saveSettings();
      deps.trackAnalytic(event, value);
    };

  // A damaged or unreadable file would keep the pages from ever appearing: it is kept beside for
  // the user (one copy, replaced on the next damage) and the start goes on from the defaults. One
  // that cannot be moved aside either stays where it is, unwritten, and the load fails.
  async function keepDamagedFile(path: string, failure: unknown): Promise<void> {
    try {
      await fs.rename(path, path + ".bad");
    } catch (renameFailure) {
      get().addError("[load] [loadSettings] → Couldn't keep the damaged settings file", renameFailure);
      await get().changeLanguage("en", false);
      throw failure;
    }
    fileUnread = false;
    await get().changeLanguage("en");
    // Raised once the dictionary is there, so the toast is in the user's words.
    deps.notify.error(get().t("settings.settingsFileDamaged", { problem: failureText(failure) }), {
      id: "settings-file-invalid",
    });
  }

  return {
    ...INITIAL_SETTINGS,
    changelogs: [],
    loaded: false,

    loadSettings: async () => {
      if (get().loaded || get().isLanguageLoaded) return;
      get().addDebug("[DEBUG] [load] [loadSettings] → Loading Settings...");
      if (!isDesktopShell()) return;
      fileUnread = true;
      const path = await settingsFilePath();
      if (!(await fs.exists(path))) {
        fileUnread = false;
        console.warn("Couldn't find the settings file at " + path + ", creating a new one...");
        set({ loaded: true });
        await get().changeLanguage("en");
        console.info("Settings cache created at " + path);
        return;
      }
      let text: string;
      try {
        text = await fs.readTextFile(path);
      } catch (failure) {
        get().addError("[load] [loadSettings] → The settings file could not be read", failure);
        await keepDamagedFile(path, failure);
        return;
      }
      fileUnread = false;
      if (text === "") {
        get().addWarn("[load] [loadSettings] Couldn't find the settings file at " + path + ", creating a new one...");
        await get().changeLanguage("en");
        return;
      }
      let raw: Record<string, unknown>;
      try {
        const value: unknown = JSON.parse(text);
        if (value === null || typeof value !== "object" || Array.isArray(value))
          throw new Error("the settings file holds no object");
        raw = value as Record<string, unknown>;
      } catch (failure) {
        get().addError("[load] [loadSettings] → The settings file is not valid JSON", failure);
        await keepDamagedFile(path, failure);
        return;
      }

      const stored = readStoredSettings(raw);
      const partnerArt = stored.defaultPartnerArt ?? null;
      if (partnerArt?.path) {
        try {
          const bytes = await fs.readFile(partnerArt.path);
          const file = new File([bytes as BlobPart], "defaultPartnerArt.jpg", { type: "image/jpeg" });
          partnerArt.file = file;
          partnerArt.url_blob_path = typeof URL.createObjectURL === "function" ? URL.createObjectURL(file) : "";
        } catch {
          get().addWarn("[importing] [loadSettings] Error importing default partner art", partnerArt.path);
        }
        partnerArt.virtual_path = convertFileSrc(partnerArt.path);
      }
      let language = stored.language;
      if (language === undefined) {
        const locale = await os.locale().catch(() => null);
        language = languageFromLocale(locale);
        deps.trackAnalytic("language", language);
      }
      if (!get().isLanguageLoaded) await get().changeLanguage(language, false);
      const { language: _applied, ...values } = stored;
      set({ ...values, defaultPartnerArt: partnerArt, loaded: true });
    },

    refreshOnlineLists: async () => {
      // Part of loading the settings, which a plain browser does not do.
      if (!isDesktopShell()) return;
      await get().getLatestMinecraftVersions(true);
      await get().getLatestChangelogs();
      await get().saveSettings();
    },

    saveSettings: async (delay = 500) => {
      waitingSaves += 1;
      try {
        await wait(delay);
      } finally {
        waitingSaves -= 1;
      }
      if (!isDesktopShell()) {
        get().addWarn("[save] [saveSettings] → The settings cannot be saved outside the desktop application");
        return false;
      }
      await writeSettings();
      return true;
    },

    flushSettings: async () => {
      if (waitingSaves > 0 && isDesktopShell()) await writeSettings();
    },

    changeDebug: toggle("debug", "debugMode"),
    changeAutoImportPackIcon: toggle("autoImportPackIcon", "autoImportPackIcon"),
    changeAutoImportFile: toggle("autoImportFile", "autoImportFile"),
    changeAnimatedLayout: toggle("animatedLayout", "animatedLayout"),
    changeDeleteProjectEveryTime: (value) => {
      set({ deleteProjectEveryTime: value });
      void get()
        .saveSettings()
        .catch(() => undefined);
      deps.trackAnalytic("deleteProjectEveryTime", value);
    },
    changeProjectAuthors: (projectMetadataAuthors) => {
      set({ projectMetadataAuthors });
      void get()
        .saveSettings()
        .catch(() => undefined);
    },
    setProjectAuthorsSelectedType: (projectMetadataAuthorsSelectedType) => {
      set({ projectMetadataAuthorsSelectedType });
      void get()
        .saveSettings()
        .catch(() => undefined);
    },

    getLatestMinecraftVersions: async (force = false) => {
      if (get().minecraftVersions.length > 0 && !force) return;
      try {
        let choices: VersionChoice[] = [];
        if (isDesktopShell()) {
          const answer = await commands.getBedrockWindowsVersions().catch(() => undefined);
          if (answer) choices = toVersionChoices(answer.versions, answer.stable);
        } else {
          const answer = await deps.fetchPublicVersions();
          if (answer) choices = toVersionChoices(answer.versions, answer.stable);
        }
        if (choices.length > 0) {
          set({ minecraftVersions: choices });
          await get().saveSettings(0);
        }
      } catch (failure) {
        get().addError("[get] [getLatestMinecraftVersions] → Couldn't get the latest versions | ", failure);
      }
    },

    getLatestChangelogs: async () => {
      if (get().changelogs.length > 0) return;
      try {
        const entries = await deps.fetchChangelog();
        if (entries && entries.length > 0) {
          set({ changelogs: entries });
          await get().saveSettings(0);
        }
      } catch (failure) {
        get().addError("[get] [getLatestChangelogs] → Couldn't get the latest changelogs | ", failure);
      }
    },

    uploadDefaultPartnerArt: async (file) => {
      let image: { width: number; height: number; url: string };
      try {
        image = await deps.images.load(file);
      } catch {
        return { success: false, message: "bw.unknownError" };
      }
      if (image.width !== 1920 || image.height !== 1080) {
        URL.revokeObjectURL?.(image.url);
        return {
          success: false,
          message: "project.views.art.errors.imageDifferentSize",
          correctSize: "1920 x 1080px",
          fileName: file.name,
        };
      }
      try {
        const jpeg = await deps.images.toJpeg(image.url, "defaultPartnerArt.jpg");
        const folder = joinPath(await appDataDir(), "Assets");
        if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true });
        const path = joinPath(folder, "defaultPartnerArt.jpg");
        await fs.writeFile(path, new Uint8Array(await jpeg.arrayBuffer()));
        set({
          defaultPartnerArtEnabled: true,
          defaultPartnerArt: { file: jpeg, path, url_blob_path: image.url, virtual_path: convertFileSrc(path) },
        });
        await get().saveSettings();
        return { success: true };
      } catch (failure) {
        get().addError("[upload] [uploadDefaultPartnerArt] → Couldn't store the default partner art", failure);
        return { success: false, message: "bw.unknownError" };
      }
    },

    chooseDefaultPartnerArt: async (file) => {
      const t = get().t;
      let picked = file;
      if (file.name.toLowerCase().endsWith(".psd")) {
        // A layered file stands for its composite image, as on the art page.
        try {
          picked = await convertPsdToJpeg(deps.imageBackend, file, PARTNER_ART_PSD_QUALITY);
        } catch (failure) {
          get().addError("[upload] [chooseDefaultPartnerArt] → Couldn't read the layered file " + file.name, failure);
          deps.notify.error(t("project.views.art.errors.imageInvalidFormat"));
          return;
        }
      } else if (!["image/png", "image/jpeg", "image/jpg"].includes(file.type)) {
        deps.notify.error(t("project.views.art.errors.imageInvalidFormat"));
        return;
      }
      const result = await get().uploadDefaultPartnerArt(picked);
      if (!result.success) {
        deps.notify.error(
          t(result.message ?? "bw.unknownError", {
            correctSize: result.correctSize ?? "",
            fileName: result.fileName ?? "",
          }),
        );
      }
    },

    deleteDefaultPartnerArt: async () => {
      const art = get().defaultPartnerArt;
      if (!art) return;
      if (isDesktopShell() && art.path) await fs.remove(art.path).catch(() => undefined);
      set({ defaultPartnerArt: null, defaultPartnerArtEnabled: false });
      await get().saveSettings();
    },
  };
};
