import { describe, expect, it } from "vitest";
import { DEFAULT_DYNAMIC_WORLD_PACK, newProject } from "@/lib/project/model";
import type { PackType } from "@/lib/project/packTypes";
import { framePath, tileState, TILES } from "./tiles";

const states = (project: ReturnType<typeof newProject> | null) =>
  Object.fromEntries(
    TILES.map((tile) => {
      const state = tileState(project, tile.kind);
      return [tile.kind, state.active ? "active" : state.mayBeChosen ? "may" : "disabled"];
    }),
  );

const of = (type: PackType) => newProject("p", type, 0);

describe("tiles", () => {
  it.each([
    [
      "no project",
      null,
      { skin: "may", world: "may", dynamic_world: "may", texture: "may", mashup: "may", add_on: "may" },
    ],
    [
      "world",
      of("world"),
      { skin: "may", world: "active", dynamic_world: "disabled", texture: "may", mashup: "may", add_on: "disabled" },
    ],
    [
      "world_skin",
      { ...of("world"), packType: "world_skin" as const },
      { skin: "active", world: "active", dynamic_world: "disabled", texture: "may", mashup: "may", add_on: "disabled" },
    ],
    [
      "add_on",
      of("add_on"),
      {
        skin: "disabled",
        world: "disabled",
        dynamic_world: "disabled",
        texture: "disabled",
        mashup: "disabled",
        add_on: "active",
      },
    ],
    [
      "none",
      of("none"),
      {
        skin: "disabled",
        world: "disabled",
        dynamic_world: "disabled",
        texture: "disabled",
        mashup: "disabled",
        add_on: "disabled",
      },
    ],
    [
      "mashup with a world",
      of("mashup"),
      {
        skin: "active",
        world: "active",
        dynamic_world: "disabled",
        texture: "active",
        mashup: "active",
        add_on: "disabled",
      },
    ],
    [
      "mashup with a dynamic world",
      { ...of("mashup"), worldPack: null, dynamicWorldPack: DEFAULT_DYNAMIC_WORLD_PACK() },
      {
        skin: "active",
        world: "disabled",
        dynamic_world: "active",
        texture: "active",
        mashup: "active",
        add_on: "disabled",
      },
    ],
  ])("%s", (_name, project, expected) => {
    expect(states(project)).toEqual(expected);
  });

  it("names 24 frames per tile folder", () => {
    expect(framePath("skin_pack", 7)).toBe("/gif/skin_pack/skin_pack_07.png");
    expect(framePath("mashup", 23)).toBe("/gif/mashup/mashup_23.png");
  });
});
