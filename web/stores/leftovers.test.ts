// @vitest-environment jsdom
// What killed runs leave in "Projects" is removed at the next start; the work of this run is not.
import { afterEach, describe, expect, it } from "vitest";
import { APPDATA, NOW, setupStore } from "./testStore";

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());

const PROJECTS = `${APPDATA}/Projects`;
const EARLIER = NOW - 3_600_000;

/** A folder tree made by an earlier run: every folder and file in it dated an hour before this run. */
function earlierRun(files: Record<string, string>): void {
  for (const [path, text] of Object.entries(files)) env.shell.writeText(`${PROJECTS}/${path}`, text);
  for (const entry of env.shell.listTree(PROJECTS)) env.shell.mtimes.set(entry, EARLIER);
  env.shell.mtimes.set(PROJECTS, EARLIER);
}

describe("the leftovers of killed runs", () => {
  it("are removed at start: staging folders, and project folders without project.json", async () => {
    env = setupStore();
    earlierRun({
      "whole/project.json": "{}",
      "whole/out/Content/skin_pack/a.png": "png",
      "whole/import-staging/Content/big.bin": "half an import",
      "whole/.staged.project.json": '{"a save":"killed before its session file"}',
      "half/out/Content/world_template/db/000001.ldb": "half a project",
      "half-staged/import-staging/x": "y",
    });
    await env.startUp();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await env.store.getState().removeLeftovers();
    expect(env.shell.listTree(PROJECTS).map((path) => path.slice(PROJECTS.length + 1))).toEqual([
      "whole",
      "whole/out",
      "whole/out/Content",
      "whole/out/Content/skin_pack",
      "whole/out/Content/skin_pack/a.png",
      "whole/project.json",
    ]);
  });

  it("spare what this run makes and the open project", async () => {
    env = setupStore();
    await env.store.getState().loadSession();
    earlierRun({ "kept-open/import-staging/x": "y" });
    env.store.setState({ project: { ...(await env.store.getState().createProject("skin"))!, uuid: "kept-open" } });
    // An import of this run, still unpacking: its folder has no project.json yet.
    env.shell.writeText(`${PROJECTS}/importing-now/import-staging/x`, "y");
    // A save of this run, waiting for its session file.
    env.shell.writeText(`${PROJECTS}/saving-now/project.json`, "{}");
    env.shell.writeText(`${PROJECTS}/saving-now/.staged.project.json`, "{}");
    env.shell.mtimes.set(`${PROJECTS}/saving-now/project.json`, EARLIER);
    env.shell.mtimes.set(`${PROJECTS}/saving-now`, EARLIER);
    await env.store.getState().removeLeftovers();
    expect(env.shell.has(`${PROJECTS}/importing-now/import-staging/x`)).toBe(true);
    expect(env.shell.has(`${PROJECTS}/saving-now/.staged.project.json`)).toBe(true);
    expect(env.shell.has(`${PROJECTS}/kept-open/import-staging/x`)).toBe(true);
  });
});
