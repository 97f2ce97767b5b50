// Connects the store to the interface's failure handling: UI errors go through its log helpers
// and toasts, and reports read its settings (once loaded) and the open project.
import { connectUIErrors } from "@/lib/errors";
import { connectReportScope, type ReportScope } from "@/lib/reporting/pageClient";
import type { AppStore } from "./types";

export function reportScopeOf(state: AppStore): ReportScope {
  return {
    settings: state.loaded
      ? {
          language: state.language,
          debug: state.debug,
          deleteProjectEveryTime: state.deleteProjectEveryTime,
          autoImportPackIcon: state.autoImportPackIcon,
          autoImportFile: state.autoImportFile,
          animatedLayout: state.animatedLayout,
          defaultPartnerArtEnabled: state.defaultPartnerArtEnabled,
        }
      : undefined,
    project: state.project,
  };
}

export function connectStoreToFailureHandling(getState: () => AppStore): void {
  connectUIErrors({ store: getState });
  connectReportScope(() => reportScopeOf(getState()));
}
