"use client";

import { Loader2 } from "lucide-react";
import { useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { AVAILABLE_LANGUAGES, LANGUAGE_LABELS } from "@/lib/i18n/translate";
import { openLogFolder } from "@/lib/log/logManager";
import { useAppStore } from "@/stores/appStore";
import { DaysControl } from "./DaysControl";

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (value: boolean) => void }) {
  return (
    <label className="settings__row">
      <span>{label}</span>
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
    </label>
  );
}

export function GeneralTab() {
  const state = useAppStore(
    useShallow((s) => ({
      t: s.t,
      language: s.language,
      animatedLayout: s.animatedLayout,
      autoImportPackIcon: s.autoImportPackIcon,
      debug: s.debug ?? false,
      autoImportFile: s.autoImportFile,
      deleteProjectEveryTime: s.deleteProjectEveryTime,
    })),
  );
  const actions = useAppStore.getState();
  const { t } = state;
  const [searching, setSearching] = useState(false);
  const fail = (area: string) => (failure: unknown) =>
    useAppStore.getState().addError(`[settings] [${area}] → Failed`, failure);

  const searchUpdates = async () => {
    setSearching(true);
    try {
      await actions.getLatestMinecraftVersions(true);
      await useAppStore.getState().checkUpdatesOnDemand();
    } finally {
      setSearching(false);
    }
  };

  return (
    <div className="settings__groups">
      <section>
        <h3>{t("settings.languageAndLayout")}</h3>
        <label className="settings__row">
          <span>{t("Select Language")}</span>
          <select
            value={state.language}
            onChange={(event) => void actions.changeLanguage(event.target.value, true).catch(fail("language"))}
          >
            {AVAILABLE_LANGUAGES.map((code) => (
              <option key={code} value={code}>
                {LANGUAGE_LABELS[code]}
              </option>
            ))}
          </select>
        </label>
        <Check
          label={t("settings.animatedLayout")}
          checked={state.animatedLayout}
          onChange={(value) => void actions.changeAnimatedLayout(value).catch(fail("animatedLayout"))}
        />
      </section>
      <section>
        <h3>{t("settings.updatesAndLogs")}</h3>
        <button type="button" disabled={searching} onClick={() => void searchUpdates()}>
          {searching && <Loader2 size={14} className="spin" />} {t("settings.searchUpdates")}
        </button>
        <button type="button" onClick={() => void openLogFolder().catch(fail("openLogFolder"))}>
          {t("settings.openLogFolder")}
        </button>
        <button type="button" onClick={() => void actions.openProjectsFolder().catch(fail("openProjectFolder"))}>
          {t("settings.openProjectFolder")}
        </button>
      </section>
      <section>
        <h3>{t("settings.projectMaintenance")}</h3>
        <DaysControl
          label={t("settings.deleteOldProjectsEvery")}
          value={state.deleteProjectEveryTime}
          onChange={actions.changeDeleteProjectEveryTime}
        />
        <button type="button" onClick={() => void actions.deleteSavedProjects().catch(fail("deleteProjects"))}>
          {t("settings.deleteProjects")}
        </button>
      </section>
      <section>
        <h3>{t("settings.advancedOptions")}</h3>
        <Check
          label={t("settings.toggleApplyDefaultPackIcon")}
          checked={state.autoImportPackIcon}
          onChange={(value) => void actions.changeAutoImportPackIcon(value).catch(fail("autoImportPackIcon"))}
        />
        <Check
          label={t("settings.toggleDebugMode")}
          checked={state.debug}
          onChange={(value) => void actions.changeDebug(value).catch(fail("debug"))}
        />
        <Check
          label={t("settings.autoImportFile")}
          checked={state.autoImportFile}
          onChange={(value) => void actions.changeAutoImportFile(value).catch(fail("autoImportFile"))}
        />
      </section>
    </div>
  );
}
