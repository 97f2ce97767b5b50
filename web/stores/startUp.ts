// The start-up order of a page: the settings file, then the session. The online lists (Bedrock
// versions, changelog) are fetched beside them and never waited for: a host that does not answer
// must neither keep the pages back nor keep a creator's first saves from being written.
import { failureText } from "@/lib/errors";
import type { AppStore } from "./types";

/**
 * Settings that failed to load (a file that cannot be read, a save the system refuses) are told
 * to the creator, whose changes to them may not be kept; the session loads all the same, or every
 * save of the run would wait for it.
 */
async function settingsFailed(store: () => AppStore, failure: unknown): Promise<void> {
  store().addError("[AppInit] [load] → Loading the settings failed", failure);
  // In the creator's words, though the failure may have come before the dictionary.
  if (!store().isLanguageLoaded)
    await store()
      .changeLanguage(store().language, false)
      .catch(() => undefined);
  store().notify.error(store().t("settings.settingsLoadFailed", { problem: failureText(failure) }), {
    id: "settings-load-failed",
    closeButton: true,
  });
}

/** Settles once the settings and the session are loaded; `onlineLists` settles when the fetches end. */
export async function runStartUp(store: () => AppStore): Promise<{ onlineLists: Promise<void> }> {
  // Before the gate opens: a page loaded after its web process died keeps the project pages back
  // until that page's project is open again.
  await store().takePageRecovery();
  try {
    await store().loadSettings();
  } catch (failure) {
    await settingsFailed(store, failure);
  }
  const onlineLists = store()
    .refreshOnlineLists()
    .catch((failure: unknown) => store().addError("[AppInit] [load] → Refreshing the online lists failed", failure));
  await store().loadSession();
  // What the page or the run before this one left is settled before the sweep below, which must
  // not take an import's files while its unpack still runs.
  await store()
    .recoverAfterStart()
    .catch((failure: unknown) => store().addError("[AppInit] [load] → Recovering what was left failed", failure));
  // Not waited for: the pages need none of it.
  void store()
    .removeLeftovers()
    .catch((failure: unknown) => store().addError("[AppInit] [load] → Removing leftovers failed", failure));
  return { onlineLists };
}
