import { describe, expect, it } from "vitest";
import type { AnalysisWorker, WorkerAnswer, WorkerRequest } from "./analysisClient";
import { analyzeArchiveApart } from "./analysisClient";
import { analyzeArchive, type ArchiveAnalysis } from "./archiveAnalysis";
import { SILENT_LOG } from "./manifestProbe";
import { archiveSource, type PackSource } from "./packSource";
import { importBehaviorPack, importResourcePack, importSkinPack, importWorldPack } from "./packReaders";
import { manifests, PNG_BYTES, SKINS_JSON, zipBytes, type Files } from "./testing/packFixtures";
import { archiveOfEntries, bytesSource, openZip, type RandomAccessSource } from "./zipReader";

const textures = (folder: string, count: number): Files =>
  Array.from({ length: count }, (_, i): [string, Uint8Array] => [
    `${folder ? `${folder}/` : ""}textures/t${i}.png`,
    PNG_BYTES,
  ]);

// Each pick as a creator's archive holds it; the readers must answer the same from the entries
// the analysis hands back as from the whole directory.
const PICKS: { name: string; files: Files }[] = [
  {
    name: "an add-on under a prefix folder",
    files: [
      ["Kit/Content/behavior_packs/BP/manifest.json", manifests.behavior],
      ["Kit/Content/behavior_packs/BP/texts/en_US.lang", "pack.name=BP"],
      ["Kit/Content/resource_packs/RP/manifest.json", manifests.resource],
      ["Kit/Content/resource_packs/RP/texts/en_US.lang", "pack.name=RP\npack.description=Shiny"],
      ["Kit/Content/resource_packs/RP/texts/languages.json", '["en_US"]'],
      ...textures("Kit/Content/resource_packs/RP", 30),
    ],
  },
  {
    name: "a flat resource pack",
    files: [
      ["manifest.json", manifests.resource],
      ["texts/en_US.lang", "pack.name=Flat"],
      ["texts/es_ES.lang", "pack.name=Plano"],
      ...textures("", 30),
    ],
  },
  {
    name: "a world with its packs",
    files: [
      ["Content/world_template/manifest.json", manifests.world],
      ["Content/world_template/level.dat", "dat"],
      ["Content/world_template/levelname.txt", "World"],
      ["Content/world_template/texts/en_US.lang", "pack.name=World"],
      ["Content/world_template/behavior_packs/BP/manifest.json", manifests.behavior],
      ["Content/world_template/resource_packs/RP/manifest.json", manifests.resource],
      ["Content/world_template/db/000005.ldb", "ldb"],
    ],
  },
  {
    name: "a skin pack",
    files: [
      ["Content/skin_pack/manifest.json", manifests.skin],
      ["Content/skin_pack/skins.json", SKINS_JSON],
      ["Content/skin_pack/texts/en_US.lang", "skinpack.MySkins=My Skins"],
      ["Content/skin_pack/steve_red.png", PNG_BYTES],
      ["Content/skin_pack/alex_blue.png", PNG_BYTES],
    ],
  },
];

async function readAll(source: PackSource, analysis: ArchiveAnalysis) {
  if (!analysis.ok || !analysis.outcome.ok) throw new Error("analysis failed");
  const found = analysis.outcome.packAnalysis;
  const prefix = found.hasContent ? found.pathToReplace : null;
  const uuids = Array.from({ length: 16 }, (_, i) => `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`);
  return Promise.all([
    importBehaviorPack(source, found.behaviorPack, prefix, { uuids }),
    importResourcePack(source, found.resourcePack, prefix, { uuids }),
    importWorldPack(source, found.worldPackFilePaths, prefix, { uuids }),
    importSkinPack(source, found.skinPackPaths, found.pathToReplace, { uuids }),
  ]);
}

describe("the entries an archive analysis hands on", () => {
  it.each(PICKS)("serve the readers of $name as the whole directory does, and hold no texture", async ({ files }) => {
    const bytes = bytesSource(zipBytes(files));
    const analysis = await analyzeArchive("/home/maker/pick.zip", bytes, SILENT_LOG);
    if (!analysis.ok) throw new Error(analysis.key);
    const whole = await openZip(bytes);
    if (!whole.ok) throw new Error(whole.error);
    const kept = archiveOfEntries(bytes, analysis.readerEntries);
    expect(
      kept.paths.some((path) => path.includes("textures/") || path.endsWith("level.dat") || path.includes("/db/")),
    ).toBe(false);
    const fromKept = await readAll(archiveSource(kept, "/home/maker/pick.zip"), analysis);
    const fromWhole = await readAll(archiveSource(whole.value, "/home/maker/pick.zip"), analysis);
    expect(fromKept).toEqual(fromWhole);
  });

  it("answers an archive it cannot read with the dictionary key", async () => {
    expect(await analyzeArchive("/x.zip", bytesSource(new Uint8Array(40)), SILENT_LOG)).toMatchObject({
      ok: false,
      key: "pack.errors.import.unreadableArchive",
    });
  });
});

// A worker stand-in that answers as the real one does, from a script of answers.
class ScriptedWorker implements AnalysisWorker {
  onmessage: ((event: MessageEvent<WorkerAnswer>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  received: WorkerRequest[] = [];
  terminated = false;
  constructor(private readonly script: (worker: ScriptedWorker, request: WorkerRequest) => void) {}
  postMessage(message: WorkerRequest): void {
    this.received.push(message);
    queueMicrotask(() => this.script(this, message));
  }
  say(answer: WorkerAnswer): void {
    this.onmessage?.({ data: answer } as MessageEvent<WorkerAnswer>);
  }
  terminate(): void {
    this.terminated = true;
  }
}

describe("analysing an archive in a worker", () => {
  const files: Files = [
    ["manifest.json", manifests.resource],
    ["texts/en_US.lang", "pack.name=Flat"],
  ];
  const source = (): RandomAccessSource => bytesSource(zipBytes(files));

  it("serves the worker's reads, relays its log and ends it with its answer", async () => {
    const logged: string[] = [];
    const worker = new ScriptedWorker((self, request) => {
      if (request.kind === "analyze") self.say({ kind: "read", id: 7, offset: 0, length: 4 });
      if (request.kind === "bytes") {
        self.say({ kind: "log", level: "warn", message: "seen", values: [request.bytes.length] });
        self.say({ kind: "done", answer: { ok: false, key: "k", values: {} } });
      }
    });
    const answer = await analyzeArchiveApart(
      "/p.zip",
      source(),
      { warn: (m, ...v) => logged.push(`${m} ${v.join()}`), error: () => {} },
      undefined,
      () => worker,
    );
    expect(answer).toEqual({ ok: false, key: "k", values: {} });
    expect(worker.received[1]).toMatchObject({
      kind: "bytes",
      id: 7,
      bytes: Uint8Array.from([0x50, 0x4b, 0x03, 0x04]),
    });
    expect(logged).toEqual(["seen 4"]);
    expect(worker.terminated).toBe(true);
  });

  it("analyses in the page when the worker cannot start its script", async () => {
    const worker = new ScriptedWorker((self) => self.onerror?.({} as ErrorEvent));
    const answer = await analyzeArchiveApart("/p.zip", source(), SILENT_LOG, undefined, () => worker);
    expect(answer).toEqual(await analyzeArchive("/p.zip", source(), SILENT_LOG));
    expect(answer.ok && answer.outcome.ok).toBe(true);
    expect(worker.terminated).toBe(true);
  });

  it("fails the pick when the worker fails after opening the archive", async () => {
    const worker = new ScriptedWorker((self) => {
      self.say({ kind: "opened" });
      self.say({ kind: "failed", error: "out of memory" });
    });
    await expect(analyzeArchiveApart("/p.zip", source(), SILENT_LOG, undefined, () => worker)).rejects.toThrow(
      "out of memory",
    );
  });
});
