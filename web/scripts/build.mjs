// Builds the static export and moves it to out/ at the repository root, where the asset-table
// generator of the native build reads it. Next always exports into web/out, so the move is ours.
import { spawnSync } from "node:child_process";
import { existsSync, renameSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const target = join(web, "..", "out");
const local = join(web, "out");

const env = { ...process.env, NEXT_TELEMETRY_DISABLED: "1" };
for (const step of [["node", [join(web, "scripts", "tiles.mjs")]], ["npx", ["--no-install", "next", "build"]]]) {
  const run = spawnSync(step[0], step[1], { cwd: web, env, stdio: "inherit" });
  if (run.status !== 0) process.exit(run.status ?? 1);
}
if (!existsSync(local)) {
  console.error("build: next build wrote no export folder");
  process.exit(1);
}
rmSync(target, { recursive: true, force: true });
renameSync(local, target);
