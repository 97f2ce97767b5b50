import { describe, expect, it } from "vitest";
import { getSidebarSteps, stepIndexOf } from "./steps";

describe("steps of a pack type", () => {
  it.each([
    ["skin", ["project.skinPack"]],
    ["world", ["project.world"]],
    ["dynamic_world", ["project.dynamicWorld"]],
    ["dynamic_world_skin", ["project.skinPack", "project.dynamicWorld"]],
    ["texture", ["project.texturePack"]],
    ["world_skin", ["project.skinPack", "project.world"]],
    ["texture_skin", ["project.skinPack", "project.texturePack"]],
    ["world_texture", ["project.world", "project.texturePack"]],
    ["dynamic_world_texture", ["project.dynamicWorld", "project.texturePack"]],
    ["mashup", ["project.skinPack", "project.world", "project.texturePack"]],
    ["add_on", ["project.addOn"]],
  ])("%s", (packType, middle) => {
    const steps = getSidebarSteps(packType);
    expect(steps.title).toEqual(["packType", "project.art", ...middle, "project.package"]);
    expect(steps.stepsPath[0]).toBe("/");
    expect(steps.stepsPath[1]).toBe("/project/art/");
    expect(steps.stepsPath.at(-1)).toBe("/project/package/");
    expect(steps.stepsPath).toHaveLength(steps.title.length);
  });

  it.each([["none"], [null], [undefined], ["toString"], ["texture_pack"]])(
    "%s gives the selection step alone",
    (packType) => {
      expect(getSidebarSteps(packType)).toEqual({ title: ["packType"], stepsPath: ["/"] });
    },
  );

  it("pairs every title with its route", () => {
    const mashup = getSidebarSteps("mashup");
    expect(mashup.stepsPath).toEqual([
      "/",
      "/project/art/",
      "/project/skin-pack/",
      "/project/world/",
      "/project/texture-pack/",
      "/project/package/",
    ]);
    expect(getSidebarSteps("dynamic_world").stepsPath[2]).toBe("/project/dynamic/");
    expect(getSidebarSteps("add_on").stepsPath[2]).toBe("/project/addon/");
  });

  it("finds a route with or without its closing slash", () => {
    const world = getSidebarSteps("world").stepsPath;
    expect(stepIndexOf(world, "/project/world")).toBe(2);
    expect(stepIndexOf(world, "/project/world/")).toBe(2);
    expect(stepIndexOf(world, "/")).toBe(0);
    expect(stepIndexOf(world, "/project/skin-pack/")).toBe(-1);
  });
});
