// Test helper: the native unpack and copy commands over the fake shell's files, as the native
// side runs them (the prefix taken off, then the pack routes), and picked folders put on disk.
import { unzipSync } from "fflate";
import type { ShellArgs } from "@/lib/shell";
import type { FakeShell } from "@/lib/shell/fake";
import { joinUnder } from "../packSource";
import type { Files } from "./packFixtures";

type Route = { from: string; to: string };

/** Where a name lands by the routes: the longest whole-folder `from` prefix becomes its `to`. */
function routed(name: string, routes: Route[]): string {
  const inside = (from: string) => from === "" || name === from || name.startsWith(`${from}/`);
  const route = routes.filter((candidate) => inside(candidate.from)).sort((a, b) => b.from.length - a.from.length)[0];
  if (!route) return name;
  const rest = route.from === "" ? name : name.slice(route.from.length + 1);
  return [route.to, rest].filter((part) => part !== "").join("/");
}

/**
 * The entries of an archive by their "/" form, those of its inner archives under a folder of the
 * inner archive's name, as the native unpack reads them.
 */
function entriesOf(bytes: Uint8Array, innerArchives: string[]): [string, Uint8Array][] {
  const entries: [string, Uint8Array][] = [];
  for (const [stored, data] of Object.entries(unzipSync(bytes))) {
    const name = stored.replaceAll("\\", "/");
    if (innerArchives.includes(name)) {
      for (const [inner, innerData] of Object.entries(unzipSync(data))) entries.push([`${name}/${inner}`, innerData]);
    } else entries.push([name, data]);
  }
  return entries;
}

/** The unpack commands as the native side runs them: prefix removed, then the pack routes. */
export const unpackLikeNative =
  (shell: FakeShell) =>
  (args: ShellArgs): boolean => {
    const entries = entriesOf(shell.files.get(args.filePath as string)!, (args.innerArchives as string[]) ?? []);
    for (const [entry, bytes] of entries) {
      let name = entry;
      const prefix = args.pathToReplace as string | undefined;
      if (args.onlyPathToReplace && !(prefix && name.startsWith(prefix))) continue;
      if (prefix && name.startsWith(prefix)) name = name.slice(prefix.length);
      if (excluded(args).some((path) => name.startsWith(path))) continue;
      const folders = (single: string, list: string) =>
        [args[single] as string | undefined, ...((args[list] as string[] | undefined) ?? [])].filter(
          (folder) => !!folder,
        ) as string[];
      if (args.packFolders) name = routed(name, args.packFolders as Route[]);
      else {
        const bp = folders("bpFolderName", "bpFolderNames").find((folder) => `/${name}`.includes(`/${folder}/`));
        const rp = folders("rpFolderName", "rpFolderNames").find((folder) => `/${name}`.includes(`/${folder}/`));
        if (bp) name = name.replace(bp, `behavior_packs/${bp}`);
        else if (rp) name = name.replace(rp, `resource_packs/${rp}`);
      }
      if (name === "" || name.endsWith("/")) continue;
      const target = joinUnder(args.fileTargetPath as string, name);
      shell.makeDirs(target.slice(0, target.lastIndexOf("/")));
      shell.files.set(target, bytes);
    }
    return true;
  };

const excluded = (args: ShellArgs) =>
  ((args.excludedPaths as string[] | undefined) ?? []).filter((path) => path !== "");

/**
 * The copy command as the native side runs it, for a folder written with `writeText`: the prefix
 * comes off each single name, at every level, so a prefix of more than one folder matches none.
 */
export const copyLikeNative =
  (shell: FakeShell) =>
  (args: ShellArgs): boolean => {
    const source = (args.sourcePath as string).replace(/\/+$/, "");
    const prefix = args.pathToReplace as string | undefined;
    for (const [path, bytes] of [...shell.files]) {
      if (!path.startsWith(`${source}/`)) continue;
      let name = path
        .slice(source.length + 1)
        .split("/")
        .map((part) => (prefix && part.startsWith(prefix) ? part.slice(prefix.length) : part))
        .filter((part) => part !== "")
        .join("/");
      if (excluded(args).some((path) => name.startsWith(path))) continue;
      if (args.packFolders) name = routed(name, args.packFolders as Route[]);
      const target = joinUnder(args.targetPath as string, name);
      shell.makeDirs(target.slice(0, target.lastIndexOf("/")));
      shell.files.set(target, bytes);
    }
    return true;
  };

/** Puts a picked folder on disk. */
export function writeFolder(shell: FakeShell, folder: string, files: Files): void {
  for (const [name, content] of files) {
    const path = `${folder}/${name}`;
    shell.makeDirs(path.slice(0, path.lastIndexOf("/")));
    shell.files.set(path, typeof content === "string" ? new TextEncoder().encode(content) : content);
  }
}
