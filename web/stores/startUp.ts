// The start-up order of a page: the settings file, then the session. The online lists (Bedrock
// versions, changelog) are fetched beside them and never waited for: a host that does not answer
// must neither keep the pages back nor keep a creator's first saves from being written.
import type { AppStore } from "./types";

/** Settles once the settings and the session are loaded; `onlineLists` settles when the fetches end. */
export async function runStartUp(store: () => AppStore): Promise<{ onlineLists: Promise<void> }> {
  await store().loadSettings();
  const onlineLists = store()
    .refreshOnlineLists()
    .catch((failure: unknown) => store().addError("[AppInit] [load] → Refreshing the online lists failed", failure));
  await store().loadSession();
  return { onlineLists };
}
