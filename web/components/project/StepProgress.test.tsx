import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { completeProject } from "@/lib/packaging/fixtures";
import type { Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import { useAppStore } from "@/stores/appStore";
import { useStepsStore } from "@/stores/stepsStore";
import { StepProgress } from "./StepProgress";

vi.mock("next/navigation", () => ({ useRouter: () => ({ push: vi.fn() }) }));

const RASPBERRY = "rgb(199, 27, 119)";
const YELLOW = "rgb(234, 179, 8)";
const NIGHT_BLUE = "rgb(36, 50, 106)";

const initial = useAppStore.getState();
beforeEach(async () => {
  useAppStore.setState(initial, true);
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
});
afterEach(cleanup);

function colours(project: Project, currentStep: number) {
  useAppStore.setState({ project });
  useStepsStore.getState().setSidebarSteps(project.packType);
  useStepsStore.getState().setCurrentStep(currentStep);
  render(<StepProgress />);
  return readColours();
}

const readColours = () =>
  Object.fromEntries(
    screen.getAllByRole("button").map((button) => [button.getAttribute("aria-label"), button.style.background]),
  );

describe("the step progress", () => {
  it.each<[string, PackType, (project: Project) => void, number, Record<string, string>]>([
    [
      "a filled world and texture project on its package step",
      PackType.WORLD_TEXTURE,
      () => undefined,
      4,
      { Art: RASPBERRY, World: RASPBERRY, "Texture Pack": RASPBERRY, "LET THE MAGIC BEGIN": RASPBERRY },
    ],
    [
      "a texture pack without a name",
      PackType.WORLD_TEXTURE,
      (project) => void (project.texturePack!.texts[0]!.packName = ""),
      4,
      { Art: RASPBERRY, World: RASPBERRY, "Texture Pack": YELLOW, "LET THE MAGIC BEGIN": RASPBERRY },
    ],
    [
      "art without its key art, seen from the world step",
      PackType.WORLD_TEXTURE,
      (project) => void (project.arts.keyArt = null),
      2,
      { Art: YELLOW, World: RASPBERRY, "Texture Pack": NIGHT_BLUE, "LET THE MAGIC BEGIN": NIGHT_BLUE },
    ],
    [
      "a skin pack of five skins",
      PackType.SKIN,
      (project) => void project.skinPack!.skinList.pop(),
      3,
      { Art: RASPBERRY, "Skin Pack": YELLOW, "LET THE MAGIC BEGIN": RASPBERRY },
    ],
    [
      "a filled add-on",
      PackType.ADD_ON,
      () => undefined,
      3,
      { Art: RASPBERRY, "Add-on": RASPBERRY, "LET THE MAGIC BEGIN": RASPBERRY },
    ],
    [
      "a filled dynamic world, whose step has no check of its own",
      PackType.DYNAMIC_WORLD,
      () => undefined,
      3,
      { Art: RASPBERRY, "Dynamic World": YELLOW, "LET THE MAGIC BEGIN": RASPBERRY },
    ],
  ])("%s", (_name, type, change, currentStep, expected) => {
    const project = completeProject(type);
    change(project);
    expect(colours(project, currentStep)).toEqual(expected);
  });

  it("colours a step again when its page is filled", () => {
    const project = completeProject(PackType.WORLD);
    project.worldPack!.world.texts[0]!.packDescription = "";
    expect(colours(project, 3)).toMatchObject({ World: YELLOW });
    const filled = structuredClone(project);
    filled.worldPack!.world.texts[0]!.packDescription = "A castle on a hill";
    act(() => useAppStore.setState({ project: filled }));
    expect(readColours()).toMatchObject({ World: RASPBERRY });
  });
});
