// The title bar's actions over the store, the dialogs, the router and the window service; each
// reads the project and the steps as they are when it runs.
import { useRouter } from "next/navigation";
import { useMemo, useRef } from "react";
import { isDevBuild } from "@/lib/buildSettings";
import { failureProblemText } from "@/lib/failureCause";
import { logManager } from "@/lib/log/logManager";
import { COMMUNITY_URL, HELP_URL, SOURCE_URL } from "@/lib/links";
import { projectOutFolder } from "@/lib/project/folders";
import { PackType } from "@/lib/project/packTypes";
import { AppRoutes } from "@/lib/routes";
import { appWindow, commands, dialog, isDesktopShell, openUrl } from "@/lib/shell";
import { getSidebarSteps } from "@/lib/steps";
import { useAppStore } from "@/stores/appStore";
import { useStepsStore } from "@/stores/stepsStore";
import { useModals } from "../modalContext";
import { copySelection, cutSelection, pasteText, selectAll, type EditTarget } from "./editing";
import type { BarAction } from "./menus";

export const RESET_DELAY_MS = 300;

export type BarActions = Record<BarAction, (target?: EditTarget) => Promise<void> | void>;

export function useBarActions(): BarActions {
  const modals = useModals();
  const router = useRouter();
  // The registry changes with every dialog opened or closed; the actions read its latest state.
  const modalsRef = useRef(modals);
  modalsRef.current = modals;
  const quitting = useRef(false);

  return useMemo(() => {
    const store = () => useAppStore.getState();

    const save = async () => {
      try {
        await store().saveAllData();
      } catch (failure) {
        store().addError("[WindowBar] [save] → The project could not be saved", failure);
        // Asked for by the creator: shown again even while an earlier failure's message is up.
        const t = store().t;
        store().notify.error(t("settings.saveFailed", { problem: failureProblemText(failure, t) }), {
          id: "save-failed",
          duration: Infinity,
          closeButton: true,
        });
        throw failure;
      }
    };

    // Asks first while a project is open; the window closes only once everything is written.
    const quit = async () => {
      if (!isDesktopShell() || quitting.current) return;
      quitting.current = true;
      try {
        const { project, t } = store();
        if (project) {
          const agreed = await dialog.confirm(t("settings.closeProjectPrompt"), {
            title: "Vellumark",
            okButtonLabel: t("windowBar.files.close"),
            cancelButtonLabel: t("bw.cancel"),
          });
          if (!agreed) return;
          // A run still writes into the project's folder and the archive; both finish first.
          if (store().packagingRunning) {
            store().notify.info(t("pack.errors.packagingRunning"), { id: "packaging-running" });
            await store().whenPackagingSettled();
          }
          try {
            await save();
          } catch {
            return; // the window stays open with what is on screen; the toast says why
          }
        }
        // A setting changed a moment ago is still waiting to be written.
        await store()
          .flushSettings()
          .catch(() => undefined);
        // The log's debug lines wait a moment for others to share their append.
        await logManager.flush();
        // Quit by the creator: the next start offers this run's project no more.
        await store().markRunQuit();
        await appWindow.close();
      } finally {
        quitting.current = false;
      }
    };

    const openProjectFolder = async () => {
      const project = store().project;
      if (!project || !isDesktopShell()) return;
      await commands.openSomething((await projectOutFolder(project.uuid)) + "/");
    };

    const goToPackaging = () => {
      const project = store().project;
      if (!project) return;
      const { steps, setCurrentStep } = useStepsStore.getState();
      setCurrentStep(steps - 1);
      const routes = getSidebarSteps(project.packType).stepsPath;
      router.push(routes[routes.length - 1] ?? AppRoutes.HOME);
    };

    const resetProject = () => {
      const { project, t, notify } = store();
      if (!project || project.packType === PackType.NONE) {
        notify.error(t("settings.missingProject"));
        return;
      }
      modalsRef.current.openDeleteProjectModal(() => {
        router.push(AppRoutes.HOME);
        return new Promise<void>((resolve, reject) => {
          setTimeout(
            () =>
              void store()
                .createProject(null)
                .then(() => resolve(), reject),
            RESET_DELAY_MS,
          );
        });
      });
    };

    const open = (url: string) => (isDesktopShell() ? openUrl(url) : undefined);

    return {
      toggleSettings: () =>
        modalsRef.current.isSettingsModalOpen
          ? modalsRef.current.closeSettingsModal()
          : modalsRef.current.openSettingsModal(),
      openSettings: () => modalsRef.current.openSettingsModal(),
      checkUpdates: async () => {
        await store().checkUpdatesOnDemand();
      },
      quit,
      openImport: () => modalsRef.current.openImportModal("NORMAL"),
      toggleImport: () =>
        modalsRef.current.isImportModalOpen
          ? modalsRef.current.closeImportModal()
          : modalsRef.current.openImportModal("NORMAL"),
      save: () => save().catch(() => undefined),
      saveInDevBuild: () => (isDevBuild() ? save().catch(() => undefined) : undefined),
      goToPackaging,
      openProjectFolder,
      resetProject,
      saveUnfinishedPackage: async () => {
        if (store().project) await store().packageProject(true);
      },
      undo: () => window.history.back(),
      redo: () => window.history.forward(),
      copy: (target) => (target ? copySelection(target) : undefined),
      cut: (target) => (target ? cutSelection(target) : undefined),
      paste: (target) => (target ? pasteText(target) : undefined),
      selectAll: (target) => selectAll(target ?? { element: null, ranges: [] }),
      openHelp: () => open(HELP_URL),
      openCommunity: () => open(COMMUNITY_URL),
      openSource: () => open(SOURCE_URL),
      goHome: () => window.location.replace(AppRoutes.HOME),
      minimizeAndShow: async () => {
        if (!isDesktopShell()) return;
        if (await appWindow.isFocused()) await appWindow.minimize();
        await appWindow.show();
      },
    };
  }, [router]);
}
