// The package tree of one run: where it is, names made safe to stand as one folder or file of it,
// and the file operations the writers use. Nothing here writes or removes outside "out".
import { failureText } from "@/lib/failureText";
import { isInsideFolder } from "@/lib/project/editing";
import { projectOutFolder } from "@/lib/project/folders";
import type { Project } from "@/lib/project/model";
import { fs } from "@/lib/shell";

export type Logger = (message: string, ...details: unknown[]) => void;

/** The three top folders of every package; anything else directly in "out" is stray. */
export const TOP_FOLDERS = ["Content", "Marketing Art", "Store Art"] as const;

/**
 * A name as one path segment: separators and NUL bytes become "_", and a name left empty, "."
 * or ".." is no name at all. Names come from imports and forms, never only from this program.
 */
export function safeSegment(name: string | null | undefined): string {
  const cleaned = (name ?? "").replace(/[/\\\0]/g, "_");
  return cleaned === "." || cleaned === ".." || cleaned.trim() === "" ? "" : cleaned;
}

/**
 * A pack's folder name as one segment. An import records a folder it routed as "<folder>/": the
 * separator ends the name and is no part of it.
 */
export function packFolderName(folderName: string | null | undefined): string {
  return safeSegment((folderName ?? "").replace(/[/\\]+$/, ""));
}

const joined = (...parts: string[]) => parts.filter((part) => part !== "").join("/");

/** The folder "out" of the project, refused for an identifier that is not one plain name. */
export async function outFolderOf(project: Project, given?: string): Promise<string> {
  if (given) return given.replace(/\/+$/, "");
  if (safeSegment(project.uuid) !== project.uuid)
    throw new Error(`the project identifier ${project.uuid} is not a folder name`);
  return projectOutFolder(project.uuid);
}

export class Tree {
  /**
   * `written` collects, relative to "out", every file written through this tree; a run shares one
   * set among its writers so that what it wrote can be told from what an import placed.
   */
  constructor(
    readonly out: string,
    readonly written: Set<string> = new Set(),
  ) {}

  /** The absolute path of segments below "out"; each segment must already be safe. */
  at(...segments: string[]): string {
    return joined(this.out, ...segments);
  }

  /** A stored path (below "out", or absolute) as an absolute path, or undefined when it is not inside "out". */
  resolve(stored: string | null | undefined): string | undefined {
    if (!stored) return undefined;
    const absolute = stored.startsWith("/") ? stored : joined(this.out, stored);
    return isInsideFolder(absolute, this.out) ? absolute.replace(/\/+/g, "/") : undefined;
  }

  relative(absolute: string): string {
    return absolute.slice(this.out.length + 1);
  }

  async folder(...segments: string[]): Promise<string> {
    const path = this.at(...segments);
    await fs.mkdir(path, { recursive: true });
    return path;
  }

  async exists(path: string): Promise<boolean> {
    return fs.exists(path).catch(() => false);
  }

  async list(path: string) {
    return (await this.exists(path)) ? fs.readDir(path) : [];
  }

  /** Removes a path below "out" when it is there; a failure is the caller's to report. */
  async remove(path: string): Promise<void> {
    if (!isInsideFolder(path, this.out)) throw new Error(`${path} is not inside the package tree`);
    if (await this.exists(path)) await fs.remove(path, { recursive: true });
  }

  async write(path: string, data: string | Uint8Array): Promise<void> {
    if (!isInsideFolder(path, this.out)) throw new Error(`${path} is not inside the package tree`);
    if (typeof data === "string") await fs.writeTextFile(path, data);
    else await fs.writeFile(path, data);
    this.written.add(this.relative(path.replace(/\/+/g, "/")));
  }
}

export async function bytesOf(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}

/** Runs a writer so that nothing it meets escapes as a throw: an unforeseen failure is logged and answered. */
export async function guarded<T>(logError: Logger, tag: string, fallback: T, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    logError(`${tag} → Unexpected failure | ${failureText(error)}`);
    return fallback;
  }
}
