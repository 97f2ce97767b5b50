// The package tree of one run: where it is, names made safe to stand as one folder or file of it,
// and the file operations the writers use. Nothing here writes or removes outside "out".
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

const joined = (...parts: string[]) => parts.filter((part) => part !== "").join("/");

/** The folder "out" of the project, refused for an identifier that is not one plain name. */
export async function outFolderOf(project: Project, given?: string): Promise<string> {
  if (given) return given.replace(/\/+$/, "");
  if (safeSegment(project.uuid) !== project.uuid) throw new Error(`the project identifier ${project.uuid} is not a folder name`);
  return projectOutFolder(project.uuid);
}

export class Tree {
  constructor(readonly out: string) {}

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
  }
}

export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function bytesOf(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}
