// Which run came last, and whether the creator quit it: a small record beside the runs' session
// folders, named for the run that wrote it at its start and marked when that run is quit. A run
// killed or crashed leaves it unmarked, so the next start can offer its project again.
import { joinPath } from "@/lib/paths";
import { writeBytesAtomically } from "@/lib/persist/atomicWrite";
import { fs } from "@/lib/shell";

export interface LastRun {
  /** The session identifier of the run. */
  session: string;
  /** True once the creator quit it. */
  quit: boolean;
}

export const LAST_RUN_FILE = "last-run.json";

export const lastRunPath = (sessionsFolder: string) => joinPath(sessionsFolder, LAST_RUN_FILE);

/** The record as the last run left it; null when there is none or it cannot be read. */
export async function readLastRun(sessionsFolder: string): Promise<LastRun | null> {
  const path = lastRunPath(sessionsFolder);
  try {
    if (!(await fs.exists(path))) return null;
    const held = JSON.parse(await fs.readTextFile(path)) as Partial<LastRun> | null;
    if (typeof held?.session !== "string" || held.session === "" || typeof held.quit !== "boolean") return null;
    return { session: held.session, quit: held.quit };
  } catch {
    return null;
  }
}

export async function writeLastRun(sessionsFolder: string, run: LastRun): Promise<void> {
  await fs.mkdir(sessionsFolder, { recursive: true });
  await writeBytesAtomically(lastRunPath(sessionsFolder), new TextEncoder().encode(JSON.stringify(run)));
}
