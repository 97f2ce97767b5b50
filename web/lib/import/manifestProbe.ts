// Reads the manifests an analysis looks into, once each, and answers what kind of pack each is.
// A manifest that cannot be used is no pack: it is logged and kept in the list of broken ones,
// and the analysis goes on with the next name.
import { readJson, type PackSource, type UnreadableReason } from "./packSource";

export interface AnalysisLog {
  warn(message: string, ...values: unknown[]): void;
  error(message: string, ...values: unknown[]): void;
}

export const SILENT_LOG: AnalysisLog = { warn: () => {}, error: () => {} };

export type Probe = { ok: true; found: boolean };

/** A manifest that is there but cannot be used, and why. */
export interface BrokenManifest {
  name: string;
  reason: Exclude<UnreadableReason, "missing">;
  detail: string;
}

type Manifest = { header?: { allow_random_seed?: unknown } | null; modules?: unknown } | null | undefined;
type ManifestRead = { ok: true; manifest: Manifest } | { ok: false; error: string };

const ERROR_LABELS = {
  behavior: "[checking] [checkForBehaviorPack] → Error checking behavior pack: ",
  resource: "[checking] [checkForResourcePack] → Error checking resource pack: ",
  dynamic: "[checking] [checkForDynamicWorld] → Error checking dynamic world: ",
  skin: "[checking] [checkForSkinPack] → Error checking skin pack: ",
} as const;

export class ManifestProbe {
  private readonly read = new Map<string, Promise<ManifestRead>>();
  /** Every broken manifest met so far, once each, in the order met. */
  readonly broken: BrokenManifest[] = [];

  constructor(
    private readonly source: PackSource,
    private readonly log: AnalysisLog = SILENT_LOG,
  ) {}

  private manifest(name: string): Promise<ManifestRead> {
    let answer = this.read.get(name);
    if (!answer) {
      answer = readJson(this.source, name).then((json): ManifestRead => {
        if (json.ok) return { ok: true, manifest: json.value as Manifest };
        if (json.missing) return { ok: true, manifest: undefined };
        this.broken.push({ name, reason: json.reason === "missing" ? "unreadable" : json.reason, detail: json.error });
        return { ok: false, error: json.error };
      });
      this.read.set(name, answer);
    }
    return answer;
  }

  private async hasModule(
    name: string,
    type: "data" | "resources" | "skin_pack",
    label: string,
    errorLabel: string,
  ): Promise<Probe> {
    const answer = await this.manifest(name);
    if (!answer.ok) {
      this.log.error(errorLabel + answer.error);
      return { ok: true, found: false };
    }
    const modules = answer.manifest?.modules;
    const found =
      Array.isArray(modules) && modules.some((module) => (module as { type?: unknown } | null)?.type === type);
    if (found && label) this.log.warn(label, answer.manifest);
    return { ok: true, found };
  }

  isBehaviorPack = (name: string) =>
    this.hasModule(name, "data", "|ANALYZE| Behavior Pack Manifest Content", ERROR_LABELS.behavior);
  isResourcePack = (name: string) =>
    this.hasModule(name, "resources", "|ANALYZE| Resource Pack Manifest Content", ERROR_LABELS.resource);

  isSkinPack = (name: string) => this.hasModule(name, "skin_pack", "", ERROR_LABELS.skin);

  async isDynamicWorld(name: string): Promise<Probe> {
    const answer = await this.manifest(name);
    if (!answer.ok) {
      this.log.error(ERROR_LABELS.dynamic + answer.error);
      return { ok: true, found: false };
    }
    return { ok: true, found: Boolean(answer.manifest?.header?.allow_random_seed) };
  }
}
