// Test helper: the store the import's tests run on, with the native unpack and copy over the fake
// shell's files, and the picks they offer through the open dialog. `env` is the store of the test
// that runs; `started` makes a fresh one.
import type { Project } from "@/lib/project/model";
import { newProject } from "@/lib/project/model";
import type { ShellArgs } from "@/lib/shell";
import { zipBytes, type Files } from "@/lib/import/testing/packFixtures";
import {
  copyLikeNative as copyOn,
  unpackLikeNative as unpackOn,
  writeFolder as writeFolderOn,
} from "@/lib/import/testing/nativeUnpack";
import { APPDATA, setupStore } from "./testStore";
import type { AppDeps } from "./types";

export const DOWNLOADS = "/home/user/Downloads";
export const PROJECTS = `${APPDATA}/Projects`;

export let env: ReturnType<typeof setupStore>;

export const state = () => env.store.getState();

export const unpackLikeNative = (args: ShellArgs) => unpackOn(env.shell)(args);
export const copyLikeNative = (args: ShellArgs) => copyOn(env.shell)(args);

/** A fresh store, started as the page starts it, whose unpack commands run as the native side's. */
export async function started(deps: Partial<AppDeps> = {}): Promise<void> {
  env = setupStore({}, deps);
  env.shell.on("decompress_zip_file", unpackLikeNative);
  env.shell.on("decompress_addon_zip_file", unpackLikeNative);
  await env.startUp();
}

/** Puts an archive in the downloads folder and makes the open dialog answer it. */
export function offerArchive(name: string, files: Files): string {
  const path = `${DOWNLOADS}/${name}`;
  env.shell.files.set(path, zipBytes(files));
  env.shell.on("plugin:dialog|open", () => path);
  return path;
}

/** Puts a picked folder on disk. */
export const writeFolder = (folder: string, files: Files) => writeFolderOn(env.shell, folder, files);

/** An open world project with one file in its package tree. */
export function openWorldProject(): Project {
  const project = newProject("open-1", "world", 5);
  project.paths = { basePath: `${PROJECTS}/open-1`, outPath: `${PROJECTS}/open-1/out`, fileOrFolderPath: "" };
  project.arts.keyArt = {
    path: "Marketing Art/Old_MarketingKeyArt.jpg",
    local_path: `${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`,
  };
  env.shell.writeText(`${PROJECTS}/open-1/out/Content/world_template/level.dat`, "old level");
  env.shell.writeText(`${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`, "old key art");
  env.store.setState({ project });
  return project;
}
