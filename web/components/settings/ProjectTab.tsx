"use client";

import { useRouter } from "next/navigation";
import { useShallow } from "zustand/react/shallow";
import { getDefaultTextLanguage, getProjectName } from "@/lib/project/naming";
import type { PackContent, Project } from "@/lib/project/model";
import { ProjectAuthorsSelectedType } from "@/lib/settings/settingsFile";
import { useAppStore } from "@/stores/appStore";
import { useModals } from "../modalContext";
import { TagList } from "./TagList";
import { PackType } from "@/lib/project/packTypes";

type Row = [string, string | number | undefined];

function packRows(prefix: "behaviorPack" | "resourcePack", pack: PackContent | undefined): Row[] {
  if (!pack) return [];
  const text = pack.texts[pack.defaultLangIndex] ?? getDefaultTextLanguage(pack);
  return [
    [`settings.pack.${prefix}Name`, text.packName],
    [`settings.pack.${prefix}Description`, text.packDescription],
    ["settings.pack.manifestVersion", pack.manifest.header.version?.join(".")],
    [`settings.pack.${prefix}Id`, pack.manifest.header.uuid],
  ];
}

function contentRows(
  typeKey: string,
  pack: PackContent | { texts: PackContent["texts"]; defaultLangIndex: number; manifest: PackContent["manifest"] },
): Row[] {
  const text = pack.texts[pack.defaultLangIndex] ?? getDefaultTextLanguage(pack);
  return [
    ["project.packType", typeKey],
    ["settings.pack.packName", text.packName],
    ["settings.pack.packDescription", text.packDescription],
  ];
}

function specificRows(project: Project): Row[] {
  const version = (pack: { manifest: PackContent["manifest"] }) => pack.manifest.header.version?.join(".");
  switch (project.packType) {
    case "skin": {
      const skin = project.skinPack;
      if (!skin) return [];
      return [
        ...contentRows("project.skinPack", skin),
        ["settings.pack.numberOfSkins", skin.skinList.length],
        ["settings.pack.skinResolution", skin.skinResolution ?? undefined],
        ["settings.pack.manifestVersion", version(skin)],
      ];
    }
    case "world":
    case "dynamic_world": {
      const world = project.packType === "world" ? project.worldPack : project.dynamicWorldPack;
      if (!world) return [];
      const typeKey = project.packType === "world" ? "project.world" : "project.dynamicWorld";
      return [
        ...contentRows(typeKey, world.world),
        ["settings.pack.manifestVersion", version(world.world)],
        ...packRows("behaviorPack", world.behaviorPack),
        ...packRows("resourcePack", world.resourcePack),
      ];
    }
    case "texture":
      return project.texturePack
        ? [
            ...contentRows("project.texturePack", project.texturePack),
            ["settings.pack.manifestVersion", version(project.texturePack)],
          ]
        : [];
    case "add_on":
      return project.addonPack
        ? [
            ["project.packType", "project.addOn"],
            ...packRows("behaviorPack", project.addonPack.behaviorPack),
            ...packRows("resourcePack", project.addonPack.resourcePack),
          ]
        : [];
    default:
      return [];
  }
}

const ANALYSIS_FLAGS = [
  "isSkinPack",
  "isWorldPack",
  "isDynamicWorldPack",
  "isAddonPack",
  "hasBehaviorPack",
  "hasResourcePack",
  "isTexturePack",
  "isResourcePack",
];

export function ProjectTab({ onReset }: { onReset: () => void }) {
  const router = useRouter();
  const { openDeleteProjectModal } = useModals();
  const s = useAppStore(
    useShallow((state) => ({
      t: state.t,
      project: state.project,
      debug: state.debug ?? false,
      authors: state.projectMetadataAuthors,
      mode: state.projectMetadataAuthorsSelectedType,
      partnerArt: state.defaultPartnerArt,
    })),
  );
  const { t, project } = s;
  const store = useAppStore.getState;
  const shown = (value: string | number | undefined) =>
    value === undefined || value === "" ? t("settings.pack.notAvailable") : String(value);

  const resetProject = async (clearCache: boolean) => {
    await (clearCache ? store().clearProjectCache() : store().resetOpenProject());
    if (store().project === null) {
      onReset();
      router.replace("/");
    }
  };

  const fail = (area: string) => (failure: unknown) => store().addError(`[settings] [${area}] → Failed`, failure);
  const analysis = project?.packAnalysis as Record<string, unknown> | null | undefined;

  return (
    <div className="settings__groups">
      {project && (
        <section>
          <h3>{t("settings.projectSettings")}</h3>
          <h4>{t("settings.projectInfo")}</h4>
          <dl>
            <dt>{t("settings.projectName")}</dt>
            <dd>{shown(getProjectName(project, project.packType))}</dd>
            <dt>{t("settings.projectUUID")}</dt>
            <dd>{project.uuid}</dd>
            <dt>{t("settings.lastUpdated")}</dt>
            <dd>{new Date(project.dateUpdated).toLocaleString()}</dd>
          </dl>
          <h4>{t("settings.specificPackInfo")}</h4>
          <dl>
            {specificRows(project).map(([label, value], index) => (
              <div key={`${label}-${index}`}>
                <dt>{t(label)}</dt>
                <dd>{label === "project.packType" ? t(String(value)) : shown(value)}</dd>
              </div>
            ))}
          </dl>
          {analysis && (
            <>
              <h4>{t("settings.packAnalysis.title")}</h4>
              <dl>
                <dt>{t("settings.packAnalysis.defaultPackName")}</dt>
                <dd>{shown(analysis.defaultPackName as string | undefined)}</dd>
                {ANALYSIS_FLAGS.map((flag) => (
                  <div key={flag}>
                    <dt>{t(`settings.packAnalysis.${flag}`)}</dt>
                    <dd>{t(analysis[flag] ? "bw.yes" : "bw.no")}</dd>
                  </div>
                ))}
                <dt>{t("settings.packAnalysis.fileOrFolderPath")}</dt>
                <dd>{shown(analysis.fileOrFolderPath as string | undefined)}</dd>
              </dl>
            </>
          )}
          <button type="button" onClick={() => void store().openProjectsFolder().catch(fail("openProjectFolder"))}>
            {t("settings.openProjectFolder")}
          </button>
          {s.debug && (
            <button type="button" onClick={() => store().debugProject()}>
              {t("settings.debugProject")}
            </button>
          )}
          <button
            type="button"
            onClick={() => {
              // Nothing to save or reset yet: say so before offering to save anything.
              if (store().project?.packType === PackType.NONE)
                return void store().notify.error(t("settings.missingProject"));
              openDeleteProjectModal(() => resetProject(false).catch(fail("resetProject")));
            }}
          >
            {t("settings.resetProject")}
          </button>
          <button type="button" onClick={() => void resetProject(true).catch(fail("clearProjectCache"))}>
            {t("settings.clearProjectCache")}
          </button>
        </section>
      )}
      <div className="settings__columns">
        <section>
          <h3>{t("settings.defaultPartnerArt")} (1920 x 1080)</h3>
          {s.partnerArt ? (
            <>
              {s.partnerArt.url_blob_path && <img className="partner-art" src={s.partnerArt.url_blob_path} alt="" />}
              <button
                type="button"
                onClick={() => void store().deleteDefaultPartnerArt().catch(fail("deleteDefaultPartnerArt"))}
              >
                {t("settings.deleteImage")}
              </button>
            </>
          ) : (
            <label className="file-button">
              {t("settings.selectImage")}
              <input
                type="file"
                accept="image/png, image/jpeg, image/jpg, .psd"
                hidden
                onChange={(event) => {
                  const file = event.target.files?.[0];
                  event.target.value = "";
                  if (file) void store().chooseDefaultPartnerArt(file).catch(fail("uploadDefaultPartnerArt"));
                }}
              />
            </label>
          )}
        </section>
        <section>
          <h3>{t("settings.projectAuthors")}</h3>
          <TagList
            tags={s.authors}
            onChange={(authors) => store().changeProjectAuthors(authors)}
            label={t("settings.projectAuthors")}
          />
          <div className="settings__modes">
            {(
              [
                [ProjectAuthorsSelectedType.OVERRIDE, "settings.override"],
                [ProjectAuthorsSelectedType.MERGE, "settings.merge"],
                [ProjectAuthorsSelectedType.KEEP, "settings.keep"],
              ] as const
            ).map(([mode, key]) => (
              <button
                key={mode}
                type="button"
                aria-pressed={s.mode === mode}
                onClick={() => store().setProjectAuthorsSelectedType(mode)}
              >
                {t(key)}
              </button>
            ))}
          </div>
          <p>
            {t(
              s.mode === "MERGE"
                ? "settings.mergeAuthorInfo"
                : s.mode === "KEEP"
                  ? "settings.keepAuthorInfo"
                  : "settings.overrideAuthorInfo",
            )}
          </p>
        </section>
      </div>
    </div>
  );
}
