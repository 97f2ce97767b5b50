// The poses of the 3D skin viewer as plain moves of the model's parts, so the rules hold whatever
// draws them: the T-pose turns the arms, the exploded view pulls the parts apart, the layer
// switches show or hide the inner and outer layers.

interface Movable {
  position: { x: number; y: number; z: number };
  rotation: { z: number };
}

interface Layered extends Movable {
  innerLayer: { visible: boolean };
  outerLayer: { visible: boolean };
}

export interface PosableSkin {
  head: Layered;
  body: Layered;
  leftArm: Layered;
  rightArm: Layered;
  leftLeg: Layered;
  rightLeg: Layered;
}

export type PartName = keyof PosableSkin;

export interface ViewSwitches {
  tpose: boolean;
  exploded: boolean;
  bodyLayer: boolean;
  armorLayer: boolean;
}

export const INITIAL_VIEW: ViewSwitches = { tpose: false, exploded: false, bodyLayer: true, armorLayer: true };

export const PARTS: readonly PartName[] = ["head", "body", "leftArm", "rightArm", "leftLeg", "rightLeg"];

/** How far each part moves in the exploded view. */
export const EXPLODED_OFFSETS: Readonly<Record<PartName, { x: number; y: number }>> = {
  head: { x: 0, y: 3 },
  body: { x: 0, y: 0 },
  leftArm: { x: 3, y: 0 },
  rightArm: { x: -3, y: 0 },
  leftLeg: { x: 3, y: -2 },
  rightLeg: { x: -3, y: -2 },
};

export const ZOOM = { shown: 0.9, exploded: 0.7, hidden: 0.7 } as const;

export function applyExploded(skin: PosableSkin, on: boolean): void {
  const sign = on ? 1 : -1;
  for (const part of PARTS) {
    skin[part].position.x += sign * EXPLODED_OFFSETS[part].x;
    skin[part].position.y += sign * EXPLODED_OFFSETS[part].y;
  }
}

export function applyTPose(skin: PosableSkin, on: boolean): void {
  skin.leftArm.rotation.z = on ? Math.PI / 2 : 0;
  skin.rightArm.rotation.z = on ? -Math.PI / 2 : 0;
}

export function applyLayers(skin: PosableSkin, view: Pick<ViewSwitches, "bodyLayer" | "armorLayer">): void {
  for (const part of PARTS) {
    skin[part].innerLayer.visible = view.bodyLayer;
    skin[part].outerLayer.visible = view.armorLayer;
  }
}

/** Which view buttons can be pressed in the current view. */
export function viewButtonsEnabled(view: ViewSwitches): Record<keyof ViewSwitches, boolean> {
  return { tpose: !view.exploded, exploded: view.bodyLayer, bodyLayer: !view.exploded, armorLayer: true };
}

export interface ViewChange {
  view: ViewSwitches;
  /** The zoom the viewer takes, when the change sets one. */
  zoom?: number;
  resetCamera?: boolean;
}

/**
 * Presses one view button: moves the model's parts and answers the new switches. The exploded view
 * needs the body layer, and the body layer cannot change while exploded. A T-pose in the exploded
 * view (its button is disabled there, but the pose must not tear the model apart if it happens)
 * undoes the offsets, turns the arms about their own joints and puts the offsets back.
 */
export function pressViewButton(skin: PosableSkin, view: ViewSwitches, button: keyof ViewSwitches): ViewChange {
  if ((button === "exploded" && !view.bodyLayer) || (button === "bodyLayer" && view.exploded)) return { view };
  const next = { ...view, [button]: !view[button] };
  switch (button) {
    case "tpose":
      if (view.exploded) applyExploded(skin, false);
      applyTPose(skin, next.tpose);
      if (view.exploded) applyExploded(skin, true);
      return { view: next, resetCamera: true, ...(view.exploded ? { zoom: ZOOM.exploded } : {}) };
    case "exploded":
      applyExploded(skin, next.exploded);
      return { view: next, zoom: next.exploded ? ZOOM.exploded : ZOOM.shown };
    case "bodyLayer":
      applyLayers(skin, next);
      return { view: next, zoom: next.bodyLayer ? ZOOM.shown : ZOOM.hidden };
    case "armorLayer":
      applyLayers(skin, next);
      return { view: next };
  }
}
