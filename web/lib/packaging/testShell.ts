// The shell fake with the unpacking command the packaging tests need: archives are the JSON
// entry lists of fixtures.ts, read with the native command's selection rules.
import { isInside, normalisePath } from "@/lib/paths";
import { FakeShell } from "@/lib/shell/fake";
import { transcodeOnPage, type ImageBackend } from "@/lib/art/imageCodec";

export const APPDATA = "/home/user/.local/share/Vellumark";
export const outOf = (uuid: string) => `${APPDATA}/Projects/${uuid}/out`;

export function packagingShell(): FakeShell {
  const shell = new FakeShell({ appData: APPDATA });
  shell.on("decompress_zip_file", fakeUnpack(shell));
  return shell;
}

/** The unpacking command over the fake's files. */
export function fakeUnpack(shell: FakeShell) {
  return (args: Record<string, unknown>) => {
    const path = normalisePath(String(args.filePath));
    const bytes = shell.files.get(path);
    if (!bytes) return false;
    const entries = JSON.parse(new TextDecoder().decode(bytes)) as Record<string, string>;
    const prefix = typeof args.pathToReplace === "string" ? args.pathToReplace : "";
    const excluded = (args.excludedPaths as string[] | undefined) ?? [];
    for (const [name, content] of Object.entries(entries)) {
      if (args.onlyPathToReplace === true && !name.startsWith(prefix)) continue;
      const stripped = name.startsWith(prefix) ? name.slice(prefix.length) : name;
      if (stripped === "" || excluded.some((text) => text !== "" && stripped.startsWith(text))) continue;
      const target = `${String(args.fileTargetPath)}/${stripped}`;
      if (stripped.endsWith("/")) shell.makeDirs(target);
      else shell.writeText(target, content);
    }
    if (args.deleteFile === true) shell.files.delete(path);
    return true;
  };
}

/** The files below "out", relative to it, sorted. */
export function filesBelow(shell: FakeShell, out: string): string[] {
  const prefix = normalisePath(out) + "/";
  return [...shell.files.keys()]
    .filter((path) => isInside(path, out))
    .map((path) => path.slice(prefix.length))
    .sort();
}

/** Draws nothing: every image it makes is a JPEG saying its size. */
export const fakeImages: ImageBackend = {
  load: async () => ({ width: 1920, height: 1080, src: "blob:loaded" }),
  release: () => undefined,
  render: async (_src, width, height, type) =>
    new Blob(
      [
        new Uint8Array(type === "image/jpeg" ? [0xff, 0xd8] : [0x89, 0x50]),
        new TextEncoder().encode(`${width}x${height}`),
      ],
      { type },
    ),
  renderPixels: async () => null,
  transcode: (file, target) => transcodeOnPage(fakeImages, file, target),
};
