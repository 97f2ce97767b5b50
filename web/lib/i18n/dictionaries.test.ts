import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import en from "@/dictionaries/en.json";
import es from "@/dictionaries/es.json";
import fr from "@/dictionaries/fr.json";
import { translate, type Dictionary } from "./translate";

const DICTIONARIES = { en, es, fr } as Record<string, Dictionary>;

function leaves(tree: Dictionary, prefix = ""): Map<string, string> {
  const found = new Map<string, string>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix + name;
    if (typeof value === "string") found.set(key, value);
    else for (const [inner, text] of leaves(value, key + ".")) found.set(inner, text);
  }
  return found;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]).sort();

// Keys the interface passes on purpose without a text: they are shown as they stand.
const SHOWN_AS_KEYS = new Set(["packType", "Select Language"]);

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (["node_modules", ".next", "out", "dictionaries"].includes(name)) return [];
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe("dictionaries", () => {
  const english = leaves(en as Dictionary);

  it.each(["es", "fr"])("%s holds exactly the English keys", (code) => {
    expect([...leaves(DICTIONARIES[code]!).keys()].sort()).toEqual([...english.keys()].sort());
  });

  it.each(["en", "es", "fr"])("%s has no empty text", (code) => {
    for (const [key, text] of leaves(DICTIONARIES[code]!)) expect(text.trim(), key).not.toBe("");
  });

  it("keeps every placeholder in every language", () => {
    for (const code of ["es", "fr"]) {
      const other = leaves(DICTIONARIES[code]!);
      for (const [key, text] of english)
        expect(placeholders(other.get(key) ?? ""), `${code} ${key}`).toEqual(placeholders(text));
    }
  });

  it("translates every key that the sources pass to t", () => {
    const root = join(__dirname, "..", "..");
    const used = new Set<string>();
    for (const file of sourceFiles(root)) {
      for (const match of readFileSync(file, "utf8").matchAll(/\bt\(\s*"([^"]+)"/g)) used.add(match[1]!);
    }
    expect(used.size).toBeGreaterThan(10);
    const missing = [...used].filter((key) => !SHOWN_AS_KEYS.has(key) && !english.has(key));
    expect(missing).toEqual([]);
  });

  it("holds the texts the interface shows in English", () => {
    const english = en as Dictionary;
    expect(translate(english, "project.views.art.errors.imageDifferentSize", { correctSize: "800 x 450px" })).toBe(
      "Image must be 800 x 450px",
    );
    expect(translate(english, "project.package")).toBe("LET THE MAGIC BEGIN");
    expect(translate(english, "home.selectedPackType") + translate(english, "home.world_texture")).toBe(
      "Selected Pack Type: World + Texture Pack",
    );
    expect(translate(es as Dictionary, "home.none")).not.toBe("home.none");
  });
});

describe("t", () => {
  const messages: Dictionary = { a: { b: "x {{n}} y {{n}} {{m}}", group: { c: "c" } } };
  it.each([
    ["a text", "a.group.c", undefined, "c"],
    ["a group", "a.group", undefined, "a.group"],
    ["a missing key", "a.nope.c", undefined, "a.nope.c"],
    ["a key through a text", "a.b.c", undefined, "a.b.c"],
    ["every occurrence filled, unknown ones kept", "a.b", { n: 1 }, "x 1 y 1 {{m}}"],
    ["an inherited member", "toString", undefined, "toString"],
  ])("%s", (_name, key, values, text) => {
    expect(translate(messages, key, values)).toBe(text);
  });
});
