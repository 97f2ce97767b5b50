// Builds the static export and brings out/ at the repository root, where the asset-table
// generator of the native build reads it, up to date with it. Next always exports into web/out;
// only files whose bytes changed are written into out/, so an export that came out the same
// leaves out/ untouched and the native build neither embeds the assets again nor relinks.
// `--test` makes the test build's export instead, in out-test/ so that both can be there at once:
// it alone carries the automation handle the end-to-end checks drive the page through.
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const test = process.argv.slice(2).includes("--test");
const target = join(web, "..", test ? "out-test" : "out");
const local = join(web, "out");

function filesBelow(root) {
  const found = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else found.push(relative(root, path));
    }
  };
  if (existsSync(root)) walk(root);
  return found;
}

function sameBytes(a, b) {
  if (!existsSync(b) || statSync(a).size !== statSync(b).size) return false;
  return readFileSync(a).equals(readFileSync(b));
}

function removeEmptyFolders(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (entry.isDirectory()) removeEmptyFolders(join(folder, entry.name));
  }
  if (folder !== target && readdirSync(folder).length === 0) rmSync(folder, { recursive: true });
}

// Whatever the caller's environment holds: the creator's export never gets the handle.
const env = { ...process.env, NEXT_TELEMETRY_DISABLED: "1", NEXT_PUBLIC_VELLUMARK_AUTOMATION: test ? "true" : "false" };
for (const step of [
  ["node", [join(web, "scripts", "tiles.mjs")]],
  ["npx", ["--no-install", "next", "build"]],
]) {
  const run = spawnSync(step[0], step[1], { cwd: web, env, stdio: "inherit" });
  if (run.status !== 0) process.exit(run.status ?? 1);
}
if (!existsSync(join(local, "index.html"))) {
  console.error("build: next build wrote no export folder");
  process.exit(1);
}
const exported = filesBelow(local);
const kept = new Set(exported);
let written = 0;
for (const name of exported) {
  const from = join(local, name);
  const to = join(target, name);
  if (sameBytes(from, to)) continue;
  mkdirSync(dirname(to), { recursive: true });
  copyFileSync(from, to);
  written += 1;
}
let removed = 0;
for (const name of filesBelow(target)) {
  if (kept.has(name)) continue;
  rmSync(join(target, name), { force: true });
  removed += 1;
}
removeEmptyFolders(target);
rmSync(local, { recursive: true, force: true });
console.log(
  `build: ${written} export files written into ${relative(join(web, ".."), target)}/, ${removed} removed, ${exported.length - written} unchanged`,
);
