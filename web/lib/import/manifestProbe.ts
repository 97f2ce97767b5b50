// Reads the manifests an analysis looks into, once each, and answers what kind of pack each is.
import { readJson, type PackSource } from "./packSource";

export interface AnalysisLog {
  warn(message: string, ...values: unknown[]): void;
  error(message: string, ...values: unknown[]): void;
}

export const SILENT_LOG: AnalysisLog = { warn: () => {}, error: () => {} };

export type Probe = { ok: true; found: boolean } | { ok: false; error: string };

type Manifest = { header?: { allow_random_seed?: unknown } | null; modules?: unknown } | null | undefined;

export class ManifestProbe {
  private readonly read = new Map<string, Promise<{ ok: true; manifest: Manifest } | { ok: false; error: string }>>();

  constructor(
    private readonly source: PackSource,
    private readonly log: AnalysisLog = SILENT_LOG,
  ) {}

  // A manifest that is there but is not JSON is an error, so a broken pack is named rather than
  // taken for something else; one that is not there is simply no pack.
  private manifest(name: string) {
    let answer = this.read.get(name);
    if (!answer) {
      answer = readJson(this.source, name).then((json) => {
        if (json.ok) return { ok: true as const, manifest: json.value as Manifest };
        if (json.missing) return { ok: true as const, manifest: undefined };
        return { ok: false as const, error: json.error };
      });
      this.read.set(name, answer);
    }
    return answer;
  }

  private async hasModule(name: string, type: "data" | "resources", label: string): Promise<Probe> {
    const answer = await this.manifest(name);
    if (!answer.ok) return answer;
    const modules = answer.manifest?.modules;
    const found = Array.isArray(modules) && modules.some((module) => (module as { type?: unknown } | null)?.type === type);
    if (found) this.log.warn(label, answer.manifest);
    return { ok: true, found };
  }

  isBehaviorPack = (name: string) => this.hasModule(name, "data", "|ANALYZE| Behavior Pack Manifest Content");
  isResourcePack = (name: string) => this.hasModule(name, "resources", "|ANALYZE| Resource Pack Manifest Content");

  async isDynamicWorld(name: string): Promise<Probe> {
    const answer = await this.manifest(name);
    if (!answer.ok) return answer;
    return { ok: true, found: Boolean(answer.manifest?.header?.allow_random_seed) };
  }
}
