// Hands the application store to a browser under WebDriver control, so that end-to-end checks can
// set up what another dialog would bring in. A page not driven by automation gets nothing.
export const AUTOMATION_STORE_KEY = "__VELLUMARK_STORE__";

export function exposeStoreToAutomation(store: unknown, scope: { navigator?: { webdriver?: boolean } } & Record<string, unknown> = globalThis as never): void {
  if (scope.navigator?.webdriver !== true) return;
  scope[AUTOMATION_STORE_KEY] = store;
}
