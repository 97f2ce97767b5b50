import { describe, expect, it } from "vitest";
import { completeProject } from "@/lib/packaging/fixtures";
import type { Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import { getSidebarSteps } from "@/lib/steps";
import { stepCompletion } from "./stepCompletion";

/** A reader whose checks are counted by step, as the progress uses it. */
function countedReader() {
  const checked: string[] = [];
  const read = stepCompletion((key) => checked.push(key));
  return { read, checked };
}

// An edit as the store publishes it: a new project, new records along the path that changed.
const edited = (project: Project, change: (copy: Project) => void): Project => {
  const copy = { ...project, arts: { ...project.arts } };
  change(copy);
  return copy;
};

describe("the steps' completeness", () => {
  it.each<[string, PackType, string, (project: Project) => void]>([
    ["the art", PackType.ADD_ON, "project.art", (p) => void (p.arts.keyArt = null)],
    ["the art of a skin pack", PackType.SKIN, "project.art", (p) => void (p.arts.partnerArt = null)],
    [
      "the skin pack",
      PackType.SKIN,
      "project.skinPack",
      (p) => void (p.skinPack = { ...p.skinPack!, skinList: p.skinPack!.skinList.slice(1) }),
    ],
    [
      "the world",
      PackType.WORLD,
      "project.world",
      (p) => void (p.worldPack = { ...p.worldPack!, world: { ...p.worldPack!.world, texts: [] } }),
    ],
    ["the texture pack", PackType.TEXTURE_PACK, "project.texturePack", (p) => void (p.texturePack = null)],
    ["the add-on", PackType.ADD_ON, "project.addOn", (p) => void (p.addonPack = null)],
  ])("follows a change of %s and works out that step alone", (_name, type, step, change) => {
    const { read, checked } = countedReader();
    const project = completeProject(type);
    const steps = getSidebarSteps(project.packType).title;
    const at = steps.indexOf(step);
    expect(read(steps, project)[at]).toBe(true);
    checked.length = 0;

    const changed = edited(project, change);
    const answers = read(steps, changed);
    expect(answers[at]).toBe(false);
    expect(checked).toEqual([step]);
    // The other steps keep their answers: the same as worked out from scratch.
    expect(answers).toEqual(stepCompletion()(steps, changed));
  });

  it("works nothing out again for a key typed into a pack's name that leaves its step as it was", () => {
    const { read, checked } = countedReader();
    const project = completeProject(PackType.ADD_ON);
    const steps = getSidebarSteps(project.packType).title;
    const before = read(steps, project);
    const typed = edited(project, (p) => {
      const behavior = p.addonPack!.behaviorPack;
      const texts = behavior.texts.map((text, index) => (index === 0 ? { ...text, packName: "Knights" } : text));
      p.addonPack = { ...p.addonPack!, behaviorPack: { ...behavior, texts } };
    });
    checked.length = 0;
    expect(read(steps, typed)).toEqual(before);
    expect(checked).toEqual(["project.addOn"]);
    checked.length = 0;
    // A save stamps the time and changes nothing a check reads.
    read(steps, { ...typed, dateUpdated: 1 });
    expect(checked).toEqual([]);
  });
});
