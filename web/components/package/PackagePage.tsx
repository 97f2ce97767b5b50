"use client";

// The last step of every pack type: starts a run, entertains while it works, and shows its outcome.
import { useRouter } from "next/navigation";
import { useEffect } from "react";
import { useShallow } from "zustand/react/shallow";
import { leaveProject } from "@/components/project/ProjectFrame";
import { getProjectNameFormatted } from "@/lib/project/naming";
import { AppRoutes } from "@/lib/routes";
import { useAppStore } from "@/stores/appStore";
import { BuildLogs } from "./BuildLogs";
import { SuccessPanel } from "./SuccessPanel";
import { useRotatingMessage } from "./useRotatingMessage";

const ERROR_SHOWN_MS = 3000;
const ERROR_AFTER_RUN_MS = 2000;

/** Runs one packaging from the page: the run, its usage event (within its time limit), then idle again. */
export async function startPackagingFromPage(unfinished: boolean): Promise<void> {
  const store = useAppStore.getState;
  const packType = store().project?.packType;
  try {
    await store().packageProject(unfinished);
  } catch {
    store().setPackagingError(true);
    store().setPackaging(false);
  }
  if (packType) await store().postPackagedType(packType);
  store().setPackaging(false);
  setTimeout(() => useAppStore.getState().setPackagingError(false), ERROR_AFTER_RUN_MS);
}

function Dots() {
  return (
    <span className="package-dots" aria-hidden>
      <span />
      <span />
      <span />
    </span>
  );
}

export function PackagePage() {
  const router = useRouter();
  const { t, project, packaging, packagingError, packagingRunning, outputZipFile, debug } = useAppStore(
    useShallow((state) => ({
      t: state.t,
      project: state.project,
      packaging: state.packaging,
      packagingError: state.packagingError,
      packagingRunning: state.packagingRunning,
      outputZipFile: state.outputZipFile,
      debug: state.debug,
    })),
  );
  const packType = project?.packType;
  const message = useRotatingMessage(packType);
  const busy = packaging || packagingRunning;

  useEffect(() => {
    if (!packagingError) return;
    useAppStore.getState().setOutputZipFile(undefined);
    const timer = setTimeout(() => {
      useAppStore.getState().setPackagingError(false);
      useAppStore.getState().setPackaging(false);
    }, ERROR_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [packagingError]);

  const formatted = getProjectNameFormatted(project);
  const showSuccess = !busy && !packagingError && outputZipFile !== undefined;

  const packageAgain = () => {
    const store = useAppStore.getState();
    store.setOutputZipFile(undefined);
    store.setPackaging(false);
    store.setPackagingError(false);
    void startPackagingFromPage(false);
  };
  const startNew = () => {
    useAppStore.getState().setOutputZipFile(undefined);
    void leaveProject(
      () => router.push(AppRoutes.HOME),
      () => useAppStore.getState().startFreshProject(),
    ).catch((failure: unknown) =>
      useAppStore.getState().addError("[package] [startNew] → Couldn't start afresh", failure),
    );
  };

  return (
    <section
      className="package-page"
      data-page="package"
      data-state={showSuccess ? "success" : packagingError ? "error" : busy ? "packaging" : "idle"}
    >
      {showSuccess ? (
        <SuccessPanel packName={formatted || "Your Project"} onPackageAgain={packageAgain} onStartNew={startNew} />
      ) : (
        <div className="package-page__panel">
          <h1 className="package-page__title">
            {busy ? `${t("pack.packaging")} ${formatted ?? ""}`.trim() : t("project.package")}
          </h1>
          {busy && !packagingError ? (
            <p className="package-page__progress">
              <Dots />
              <span className="package-page__message">{message}</span>
            </p>
          ) : null}
          {!busy ? (
            <div className="package-page__buttons">
              <button
                type="button"
                className="package-button"
                data-action="start-packaging"
                onClick={() => void startPackagingFromPage(false)}
              >
                {t("pack.startPackaging")}
              </button>
              <button
                type="button"
                className="package-button package-button--secondary"
                data-action="save-unfinished"
                onClick={() => void startPackagingFromPage(true)}
              >
                {t("windowBar.files.saveUnfinishedPackage")}
              </button>
            </div>
          ) : null}
        </div>
      )}
      {debug ? <BuildLogs /> : null}
    </section>
  );
}
