// What the steps of an import share: the items whose progress the dialog shows, the log and the
// toasts the steps are handed, and the failure a step answers instead of going on.

export const ImportStatus = { IMPORTING: 0, IMPORTED: 1, NOT_ALLOWED_TO_IMPORT: 2, ERROR_WHILE_IMPORTING: 3 } as const;
export type ImportStatus = (typeof ImportStatus)[keyof typeof ImportStatus];

export const IMPORT_ITEMS = [
  "skinPack",
  "addonPack",
  "texturePack",
  "worldPack",
  "dynamicWorldPack",
  "marketingArts",
  "storeArts",
  "worldBehaviorPack",
  "worldResourcePack",
] as const;
export type ImportItem = (typeof IMPORT_ITEMS)[number];

/** Where a step reports the progress of an item, as the dialog shows it while the run goes on. */
export type StatusReport = (item: ImportItem, status: ImportStatus) => void;

export interface ImportLog {
  debug(message: string, ...values: unknown[]): void;
  info(message: string, ...values: unknown[]): void;
  warn(message: string, ...values: unknown[]): void;
  error(message: string, ...values: unknown[]): void;
}

/** The toasts a step raises; a toast with an id takes the place of the one shown with that id. */
export interface ImportNotifier {
  error(text: string, options?: { id?: string; closeButton?: boolean }): void;
  loading(text: string, options?: { id?: string }): void;
  dismiss(id?: string | number): void;
}

export type Translate = (key: string, values?: Record<string, string>) => string;

/** A text of the dictionary, by its key and the values of its placeholders. */
export interface MessageKey {
  key: string;
  values: Record<string, string>;
}

/** Why a step ended the import: what failed and, when it is known, what is wrong. */
export interface StepFailure extends MessageKey {
  cause?: MessageKey;
}
