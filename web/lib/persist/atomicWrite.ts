// Writes a file whole or not at all: a temporary file with a unique name in the same folder,
// renamed over the old one, so a crash or a second writer never leaves half a file.
import { fs } from "@/lib/shell";

function uniqueSuffix(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export async function writeTextAtomically(path: string, text: string): Promise<void> {
  const slash = path.lastIndexOf("/");
  const temporary = `${path.slice(0, slash + 1)}.${path.slice(slash + 1)}.${uniqueSuffix()}.tmp`;
  try {
    await fs.writeTextFile(temporary, text);
    await fs.rename(temporary, path);
  } catch (failure) {
    await fs.remove(temporary).catch(() => undefined);
    throw failure;
  }
}
