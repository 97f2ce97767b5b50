import { describe, expect, it } from "vitest";
import {
  INITIAL_VIEW,
  PARTS,
  pressViewButton,
  viewButtonsEnabled,
  type PosableSkin,
  type ViewSwitches,
} from "./viewerPose";

function model(): PosableSkin {
  const part = (x: number, y: number) => ({
    position: { x, y, z: 0 },
    rotation: { z: 0 },
    innerLayer: { visible: true },
    outerLayer: { visible: true },
  });
  return {
    head: part(0, 0),
    body: part(0, -6),
    leftArm: part(5, -2),
    rightArm: part(-5, -2),
    leftLeg: part(2, -12),
    rightLeg: part(-2, -12),
  };
}

const positions = (skin: PosableSkin) =>
  Object.fromEntries(PARTS.map((part) => [part, [skin[part].position.x, skin[part].position.y]]));

function press(skin: PosableSkin, ...buttons: (keyof ViewSwitches)[]) {
  let view = INITIAL_VIEW;
  let last;
  for (const button of buttons) {
    last = pressViewButton(skin, view, button);
    view = last.view;
  }
  return { view, last: last! };
}

describe("the viewer's poses", () => {
  it("pulls the parts apart in the exploded view and puts them back", () => {
    const skin = model();
    const { view, last } = press(skin, "exploded");
    expect(view.exploded).toBe(true);
    expect(last.zoom).toBe(0.7);
    expect(positions(skin)).toEqual({
      head: [0, 3],
      body: [0, -6],
      leftArm: [8, -2],
      rightArm: [-8, -2],
      leftLeg: [5, -14],
      rightLeg: [-5, -14],
    });
    expect(pressViewButton(skin, view, "exploded").view.exploded).toBe(false);
    expect(positions(skin)).toEqual(positions(model()));
  });

  it("turns the arms a quarter each way for the T-pose and back", () => {
    const skin = model();
    const { view, last } = press(skin, "tpose");
    expect([skin.leftArm.rotation.z, skin.rightArm.rotation.z]).toEqual([Math.PI / 2, -Math.PI / 2]);
    expect(last.resetCamera).toBe(true);
    pressViewButton(skin, view, "tpose");
    expect([skin.leftArm.rotation.z, skin.rightArm.rotation.z]).toEqual([0, 0]);
  });

  it("keeps the exploded offsets when the T-pose changes in the exploded view", () => {
    const skin = model();
    const exploded = press(skin, "exploded");
    const before = positions(skin);
    const change = pressViewButton(skin, exploded.view, "tpose");
    expect(positions(skin)).toEqual(before);
    expect(change.zoom).toBe(0.7);
    expect(skin.leftArm.rotation.z).toBe(Math.PI / 2);
  });

  it("refuses the exploded view while the body layer is hidden", () => {
    const skin = model();
    const { view, last } = press(skin, "bodyLayer", "exploded");
    expect(view).toEqual({ ...INITIAL_VIEW, bodyLayer: false });
    expect(positions(skin)).toEqual(positions(model()));
    expect(last.zoom).toBeUndefined();
    expect(viewButtonsEnabled(view).exploded).toBe(false);
  });

  it.each([
    ["body layer", "bodyLayer", "innerLayer", 0.7],
    ["armor layer", "armorLayer", "outerLayer", undefined],
  ] as const)("the %s hides its layer on every part", (_name, button, layer, zoom) => {
    const skin = model();
    const { last } = press(skin, button);
    expect(PARTS.map((part) => skin[part][layer].visible)).toEqual(PARTS.map(() => false));
    expect(last.zoom).toBe(zoom);
  });

  it("keeps the body layer while exploded and greys out the buttons that cannot act", () => {
    const skin = model();
    const { view } = press(skin, "exploded", "bodyLayer");
    expect(view.bodyLayer).toBe(true);
    expect(viewButtonsEnabled(view)).toEqual({ tpose: false, exploded: true, bodyLayer: false, armorLayer: true });
  });
});
