// What became of the work a page had in flight when its web process died, told from what the
// window kept: the notes the page left of its work, and the calls it left running with what they
// answered once nobody was there to hear it.
import type { LeftCall, PageRecovery } from "@/lib/shell";
import { COMMANDS } from "@/lib/shell/names";

/** The notes a page keeps with its window while the work runs, by key. */
export const WORK_NOTES = { packaging: "packaging", import: "import" } as const;
export type WorkNote = keyof typeof WORK_NOTES;

/** Kept from the moment a run's output file is chosen until the run has ended. */
export interface PackagingNote {
  projectUuid: string;
  output: string;
  startedAt: number;
}

/** Kept from the start of an import until it is saved or has failed. */
export interface ImportNote {
  /** The picked file or folder's own name. */
  file: string;
  /** The open project the import goes into; null for a new one. */
  projectUuid: string | null;
}

/** One thing to tell about the work of the page before this one. */
export type LeftWork =
  /** The archive was made: the command answered true. */
  | { kind: "packaged"; projectUuid: string | null; output: string }
  /** The archive was not made: what the command answered, or why it failed. */
  | { kind: "packagingFailed"; projectUuid: string | null; output: string; problem: unknown }
  /** The command still runs; its outcome comes once it ends. */
  | { kind: "packagingRunning"; projectUuid: string | null; output: string }
  /** The run ended with its page before the archive was asked for. */
  | { kind: "packagingInterrupted"; projectUuid: string; output: string; startedAt: number }
  /** The import ended with its page: its project record was never saved. */
  | { kind: "importInterrupted"; file: string; projectUuid: string | null };

const UNPACKS: ReadonlySet<string> = new Set([
  COMMANDS.decompressZipFile,
  COMMANDS.decompressAddonZipFile,
  COMMANDS.copyFolder,
]);

const text = (value: unknown) => (typeof value === "string" ? value : "");

function isPackagingNote(note: unknown): note is PackagingNote {
  const held = note as Partial<PackagingNote> | null;
  return (
    typeof held === "object" &&
    held !== null &&
    typeof held.projectUuid === "string" &&
    typeof held.output === "string" &&
    typeof held.startedAt === "number"
  );
}

function isImportNote(note: unknown): note is ImportNote {
  const held = note as Partial<ImportNote> | null;
  return (
    typeof held === "object" &&
    held !== null &&
    typeof held.file === "string" &&
    (held.projectUuid === null || typeof held.projectUuid === "string")
  );
}

/** The project a packaging call packed: the folder of "Projects" its tree is in. */
function projectOfTree(path: string): string | null {
  const match = /\/Projects\/([^/]+)\/out\/?$/.exec(path.replace(/\\/g, "/"));
  return match ? match[1]! : null;
}

function packagingOutcome(call: LeftCall): LeftWork {
  const output = text(call.args.finalFilePath);
  const projectUuid = projectOfTree(text(call.args.path));
  if (call.running) return { kind: "packagingRunning", projectUuid, output };
  if (call.error === undefined && call.answer === true) return { kind: "packaged", projectUuid, output };
  return { kind: "packagingFailed", projectUuid, output, problem: call.error ?? call.answer };
}

/** Everything to tell, in the order it happened: the packaging calls, then the notes they do not answer for. */
export function leftWorkOf(recovery: PageRecovery): LeftWork[] {
  const told: LeftWork[] = recovery.calls.filter((call) => call.name === COMMANDS.packagePack).map(packagingOutcome);
  const packaging = recovery.notes[WORK_NOTES.packaging];
  // A run whose archive was asked for is told by the call; one without had not got that far.
  if (isPackagingNote(packaging) && told.length === 0) told.push({ kind: "packagingInterrupted", ...packaging });
  const imported = recovery.notes[WORK_NOTES.import];
  if (isImportNote(imported)) told.push({ kind: "importInterrupted", ...imported });
  return told;
}

/** Whether an unpack or copy of the page before this one still writes into a package tree. */
export const unpackStillRunning = (recovery: PageRecovery): boolean =>
  recovery.calls.some((call) => call.running === true && UNPACKS.has(call.name));

/** Whether anything of the page before this one still runs. */
export const leftCallsRunning = (recovery: PageRecovery): boolean => recovery.calls.some((call) => call.running);
