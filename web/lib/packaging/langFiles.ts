// Writes a pack's "texts" folder: one language file per text record and the language list. The
// language files of a world, a behavior, resource or texture pack are written over the files the
// pack brought into the package tree, so its translations stay; a skin pack's file is built
// from the project alone, as its skins' names are all it holds.
import { mergeLangFile, type LangFileForm } from "@/lib/manifests/langMerge";
import { langFileName, languagesJson, skinPackLangFile } from "@/lib/manifests/texts";
import type { TextRecord } from "@/lib/project/model";
import { fs } from "@/lib/shell";
import type { Tree } from "./tree";

export type LangFilesOf = { form: LangFileForm } | { form: "skin"; packageName: string };

async function heldFile(tree: Tree, path: string): Promise<string | undefined> {
  if (!(await tree.exists(path))) return undefined;
  return fs.readTextFile(path);
}

export async function writeLangFiles(
  tree: Tree,
  folder: string,
  texts: readonly TextRecord[],
  of: LangFilesOf,
): Promise<void> {
  // A pack named only in its manifest has no language files, and so no list of them.
  if (texts.length === 0) return;
  await fs.mkdir(folder, { recursive: true });
  for (const text of texts) {
    const name = langFileName(text);
    if (name === undefined) continue;
    const path = `${folder}/${name}`;
    const content =
      of.form === "skin"
        ? skinPackLangFile(text, of.packageName)
        : mergeLangFile(await heldFile(tree, path), text, of.form);
    await tree.write(path, content);
  }
  await tree.write(`${folder}/languages.json`, languagesJson(texts));
}
