"use client";

// The Settings dialog: GENERAL, PROJECT and CHANGELOG tabs, and a footer with the identifiers.
import { Dialog } from "radix-ui";
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { app, isDesktopShell } from "@/lib/shell";
import { useAppStore } from "@/stores/appStore";
import { ChangelogTab } from "./settings/ChangelogTab";
import { GeneralTab } from "./settings/GeneralTab";
import { ProjectTab } from "./settings/ProjectTab";

type Tab = "general" | "project" | "changelog";

/**
 * A field with its own rule for Escape keeps the key; the dialog closes on it elsewhere, and the
 * field with the focus is left first, so that what was typed into it is applied as leaving it would.
 */
function keepFieldEscape(event: KeyboardEvent): void {
  if (event.target instanceof Element && event.target.closest("[data-owns-escape]")) {
    event.preventDefault();
    return;
  }
  if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
}

const TABS: [Tab, string][] = [
  ["general", "settings.general"],
  ["project", "settings.projectSettings"],
  ["changelog", "settings.changelog"],
];

export function SettingsModal({ onClose }: { onClose: () => void }) {
  const [tab, setTab] = useState<Tab>("general");
  const { t, sessionUUID, projectUUID } = useAppStore(
    useShallow((state) => ({ t: state.t, sessionUUID: state.sessionUUID, projectUUID: state.project?.uuid })),
  );
  const [version, setVersion] = useState("");
  useEffect(() => {
    if (isDesktopShell()) void app.version().then(setVersion, () => setVersion(""));
  }, []);

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="modal modal--xl" aria-describedby={undefined} onEscapeKeyDown={keepFieldEscape}>
          <Dialog.Title className="visually-hidden">{t("settings.title")}</Dialog.Title>
          <div className="settings__header">
            <div className="settings__tabs" role="tablist">
              {TABS.map(([id, key]) => (
                <button
                  key={id}
                  type="button"
                  role="tab"
                  aria-selected={tab === id}
                  className={tab === id ? "is-active" : ""}
                  onClick={() => setTab(id)}
                >
                  {t(key)}
                </button>
              ))}
            </div>
            <Dialog.Close className="icon-button" aria-label={t("windowBar.files.close")}>
              <X size={18} />
            </Dialog.Close>
          </div>
          <div className="settings__content">
            {tab === "general" && <GeneralTab />}
            {tab === "project" && <ProjectTab onReset={onClose} />}
            {tab === "changelog" && <ChangelogTab appVersion={version} />}
          </div>
          <footer className="settings__footer">
            <span>
              {sessionUUID !== "" && (
                <>
                  {t("settings.sessionID")}
                  {sessionUUID.split("-")[0]}
                </>
              )}
              {projectUUID && (
                <>
                  {" "}
                  {t("settings.projectID")}
                  {projectUUID.split("-")[0]}
                </>
              )}
            </span>
            <span>v{version}</span>
          </footer>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
