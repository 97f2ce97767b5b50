// The interface's own error-reporting client: reports enriched with the application, the system,
// the settings and the open project, handed to the bridge's page client, which carries them to
// the native side. It sends only while the native client has an endpoint. Personal data is taken
// out here, and again by the native side before anything leaves.
import { app, homeDir, isDesktopShell, os } from "@/lib/shell";
import { scrubValue } from "./personalData";

export interface ReportContext {
  extra?: Record<string, unknown>;
  tags?: Record<string, string>;
}

/** The bridge's page client, which the native side puts into every page before its scripts. */
export interface PageReporting {
  captureEvent: (event: Record<string, unknown>) => string;
  captureException: (error: unknown, mechanism?: string) => string;
  isForwarding?: () => boolean;
}

declare global {
  interface Window {
    __REPORTING__?: PageReporting;
  }
}

export interface ReportSettings {
  language: string;
  debug: boolean | undefined;
  deleteProjectEveryTime: number | undefined;
  autoImportPackIcon: boolean;
  autoImportFile: boolean;
  animatedLayout: boolean;
  defaultPartnerArtEnabled: boolean;
}

export interface ReportProject {
  uuid: string;
  dateCreated: number;
  dateUpdated: number;
  packType: string;
  creationType: unknown;
  skinPack: unknown;
  worldPack: unknown;
  dynamicWorldPack: unknown;
  texturePack: unknown;
  addonPack: unknown;
  initialAnalyzeResult: unknown;
  packAnalysis: unknown;
  arts: unknown;
  paths: unknown;
}

/** What the reports say of the store: the settings once they are loaded, the open project. */
export interface ReportScope {
  settings?: ReportSettings;
  project?: ReportProject | null;
}

type SentryEvent = Record<string, unknown> & {
  tags?: Record<string, unknown>;
  contexts?: Record<string, unknown>;
};

export const NORMALIZE_DEPTH = 10;
export const MAX_VALUE_LENGTH = 1000;

let scopeSource: () => ReportScope = () => ({});

/** Where the reports read the settings and the project; the store connects itself. */
export function connectReportScope(source: () => ReportScope): void {
  scopeSource = source;
}

/** True while reports leave: inside the shell, with the native client's endpoint configured. */
export function reportsAreSent(): boolean {
  if (!isDesktopShell() || typeof window === "undefined") return false;
  return window.__SHELL_CONFIG__?.errorReports === true && window.__REPORTING__ !== undefined;
}

function truncate(text: string): string {
  return text.length > MAX_VALUE_LENGTH ? `${text.slice(0, MAX_VALUE_LENGTH)}...` : text;
}

/** A JSON-safe copy: at most NORMALIZE_DEPTH levels, texts cut at MAX_VALUE_LENGTH, no cycles. */
export function normalize(value: unknown, depth = NORMALIZE_DEPTH, seen: WeakSet<object> = new WeakSet()): unknown {
  if (value === null || typeof value === "boolean") return value;
  if (typeof value === "number") return Number.isFinite(value) ? value : String(value);
  if (typeof value === "string") return truncate(value);
  if (typeof value === "undefined") return "[undefined]";
  if (typeof value === "bigint") return `${value.toString()}n`;
  if (typeof value === "symbol") return value.toString();
  if (typeof value === "function") return `[Function: ${value.name || "<anonymous>"}]`;
  const object = value as object;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? "[Invalid Date]" : value.toISOString();
  if (value instanceof Error) return { name: value.name, message: truncate(value.message) };
  if (typeof Blob !== "undefined" && value instanceof Blob) {
    const name = (value as Blob & { name?: string }).name;
    return `[${value.constructor.name}${name ? ` ${truncate(name)}` : ""}]`;
  }
  if (ArrayBuffer.isView(value) || value instanceof ArrayBuffer) return `[${object.constructor.name}]`;
  if (seen.has(object)) return "[Circular ~]";
  if (depth <= 0) return Array.isArray(value) ? "[Array]" : "[Object]";
  seen.add(object);
  try {
    if (Array.isArray(value)) return value.map((member) => normalize(member, depth - 1, seen));
    const copy: Record<string, unknown> = {};
    for (const [key, member] of Object.entries(object)) copy[key] = normalize(member, depth - 1, seen);
    return copy;
  } finally {
    seen.delete(object);
  }
}

function stackFrames(stack: unknown): { frames: Record<string, unknown>[] } | undefined {
  if (typeof stack !== "string") return undefined;
  const frames: Record<string, unknown>[] = [];
  for (const line of stack.split("\n")) {
    const match = /^\s*(?:at\s+)?(?:(.*?)\s*\(|(.*?)@)?(\S+?):(\d+):(\d+)\)?\s*$/.exec(line);
    if (match) {
      frames.push({
        function: match[1] || match[2] || "?",
        filename: match[3],
        lineno: Number(match[4]),
        colno: Number(match[5]),
        in_app: true,
      });
    }
  }
  // The protocol lists the outermost frame first.
  return frames.length > 0 ? { frames: frames.reverse() } : undefined;
}

export function eventOf(error: unknown, context: ReportContext = {}): SentryEvent {
  const failure =
    error instanceof Error ? error : new Error(typeof error === "string" ? error : JSON.stringify(normalize(error)));
  const exception: Record<string, unknown> = {
    type: failure.name || "Error",
    value: truncate(failure.message),
    mechanism: { type: "generic", handled: true },
  };
  const stacktrace = stackFrames(failure.stack);
  if (stacktrace) exception.stacktrace = stacktrace;
  const event: SentryEvent = { level: "error", environment: "production", exception: { values: [exception] } };
  if (context.extra) event.extra = normalize(context.extra) as Record<string, unknown>;
  if (context.tags) event.tags = { ...context.tags };
  return event;
}

const has = (pack: unknown) => pack !== null && pack !== undefined;

/** The release, tags and contexts added to every report just before it is sent. */
export async function enrich(event: SentryEvent, scope: ReportScope): Promise<SentryEvent> {
  const [name, version, shellVersion, type, platform, osVersion, arch] = await Promise.all([
    app.name(),
    app.version(),
    app.shellVersion(),
    os.type(),
    os.platform(),
    os.version(),
    os.arch(),
  ]);
  const tags: Record<string, unknown> = { ...(event.tags ?? {}), app_version: version, os_platform: platform };
  delete tags.server_name;
  const contexts: Record<string, unknown> = {
    ...(event.contexts ?? {}),
    app: { app_name: name, app_version: version, shell_version: shellVersion },
    os: { name: type, platform, version: osVersion, arch },
  };
  const { settings, project } = scope;
  if (settings) {
    contexts.app_settings = {
      language: settings.language,
      debug_mode: settings.debug,
      delete_project_days: settings.deleteProjectEveryTime,
      auto_import_icon: settings.autoImportPackIcon,
      auto_import_file: settings.autoImportFile,
      animated_layout: settings.animatedLayout,
      default_art_enabled: settings.defaultPartnerArtEnabled,
    };
    tags.language = settings.language;
  }
  if (project) {
    contexts.current_project = normalize({
      uuid: project.uuid,
      date_created: project.dateCreated,
      date_updated: project.dateUpdated,
      pack_type: project.packType,
      creation_type: project.creationType,
      has_skin_pack: has(project.skinPack),
      has_world_pack: has(project.worldPack),
      has_dynamic_world_pack: has(project.dynamicWorldPack),
      has_texture_pack: has(project.texturePack),
      has_addon_pack: has(project.addonPack),
      initial_analyze: project.initialAnalyzeResult,
      pack_analysis: project.packAnalysis,
      arts: project.arts,
      paths: project.paths,
    });
    tags.project_pack_type = project.packType;
  }
  const enriched: SentryEvent = { ...event, release: `${name}@${version}`, tags, contexts };
  delete enriched.server_name;
  return enriched;
}

// Asked once: the folder does not change while the page lives. Unknown, only the login names
// and addresses are taken out here.
let homeFolder: Promise<string> | undefined;
const userHomeFolder = () => (homeFolder ??= homeDir().catch(() => ""));

// One report per failure: the same error object handed in twice (a render failure goes through
// the boundary and its fallback) is reported once.
const reported = new WeakSet<object>();

/** Reports a failure; settles once the report is handed on, and never rejects. */
export async function reportException(error: unknown, context: ReportContext = {}): Promise<void> {
  try {
    if (error !== null && typeof error === "object") {
      if (reported.has(error)) return;
      reported.add(error);
    }
    const event = eventOf(error, context);
    let enriched = event;
    try {
      enriched = await enrich(event, scopeSource());
    } catch (failure) {
      console.error("Error enriching Sentry event:", failure);
    }
    if (!reportsAreSent()) return;
    const scrubbed = scrubValue(enriched, { homeFolder: await userHomeFolder() }) as SentryEvent;
    window.__REPORTING__!.captureEvent(scrubbed);
  } catch (failure) {
    console.error("[reporting] → The report could not be handed on:", failure);
  }
}

/** The log manager's error records as reports. */
export function reportLogError(report: {
  error: Error;
  extra: Record<string, unknown>;
  tags: Record<string, string>;
}): void {
  // An uncaught failure was already reported by the bridge's own client, which sees it first.
  if (report.tags.errorSource === "GlobalErrorHandler" && typeof window !== "undefined" && window.__REPORTING__) return;
  void reportException(report.error, { extra: report.extra, tags: report.tags });
}
