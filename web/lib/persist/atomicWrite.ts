// Writes a file whole or not at all: a temporary file with a unique name in the same folder,
// renamed over the old one, so a crash or a second writer never leaves half a file. The native
// side does both steps in one call: a save follows every key typed into a name, and each call
// costs the page's thread about a millisecond.
import { fs } from "@/lib/shell";

export async function writeTextAtomically(path: string, text: string): Promise<void> {
  await writeBytesAtomically(path, new TextEncoder().encode(text));
}

export async function writeBytesAtomically(path: string, bytes: Uint8Array): Promise<void> {
  await fs.writeFileAtomically(path, bytes);
}
