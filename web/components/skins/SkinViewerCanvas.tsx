"use client";

// The canvas of the 3D skin viewer. Where the web view gives no WebGL context the page says so
// and everything else on it keeps working.
import { useEffect, useRef, useState } from "react";
import type { SkinViewer } from "skinview3d";
import { drawOnDemand, type OnDemandDrawing } from "@/lib/skins/viewerDrawing";
import { shadeCheaply, type ShadedMaterial } from "@/lib/skins/viewerShading";
import { useAppStore } from "@/stores/appStore";

export const VIEWER_START_BACKGROUND = "#24326A";

let webglProbed: boolean | null = null;

/**
 * Probed once, on a canvas of its own: a context once taken on the viewer's canvas could not be
 * configured.
 */
export function webglAvailable(): boolean {
  if (webglProbed === null) {
    try {
      const probe = document.createElement("canvas");
      webglProbed = Boolean(probe.getContext("webgl2") ?? probe.getContext("webgl"));
    } catch {
      webglProbed = false;
    }
  }
  return webglProbed;
}

let viewerCode: Promise<typeof import("skinview3d")> | null = null;

function loadViewerCode(): Promise<typeof import("skinview3d")> {
  viewerCode ??= import("skinview3d").catch((failure: unknown) => {
    viewerCode = null;
    throw failure;
  });
  return viewerCode;
}

// The viewer's code (the 3D engine, most of the page's script) is asked for as soon as the page's
// code runs, so that it loads while the page is first drawn instead of after.
if (typeof window !== "undefined" && webglAvailable()) loadViewerCode().catch(() => undefined);

type LayerMaterial = ShadedMaterial & {
  transparent: boolean;
  alphaTest: number;
  side: number;
  forceSinglePass: boolean;
};

/** The materials of the character's meshes, each once (parts share them). */
function characterMaterials(viewer: SkinViewer): { inner: Set<LayerMaterial>; outer: Set<LayerMaterial> } {
  const skin = viewer.playerObject.skin;
  const found = { inner: new Set<LayerMaterial>(), outer: new Set<LayerMaterial>() };
  for (const part of ["head", "body", "leftArm", "rightArm", "leftLeg", "rightLeg"] as const) {
    for (const [layer, into] of [
      [skin[part].innerLayer, found.inner],
      [skin[part].outerLayer, found.outer],
    ] as const) {
      layer.traverse((node: unknown) => {
        const material = (node as { material?: LayerMaterial }).material;
        if (material) into.add(material);
      });
    }
  }
  return found;
}

/** The outer layers show the see-through parts of a skin from both sides; every layer draws cheaply. */
function configureMaterials(viewer: SkinViewer): void {
  const { inner, outer } = characterMaterials(viewer);
  for (const material of outer) {
    material.transparent = true;
    material.alphaTest = 0.00001;
    material.side = 2; // three's DoubleSide
    // Both sides in one pass: one program and one draw per part instead of two. The alpha test
    // leaves nearly every pixel either drawn or not, so the order of the two sides hardly shows.
    material.forceSinglePass = true;
  }
  shadeCheaply([...inner, ...outer]);
}

/** The viewer and how to have it drawn after changing what it shows. */
export interface ShownViewer {
  viewer: SkinViewer;
  redraw: () => void;
}

interface Props {
  width: number;
  height: number;
  onViewer: (shown: ShownViewer | null) => void;
}

export function SkinViewerCanvas({ width, height, onViewer }: Props) {
  const t = useAppStore((state) => state.t);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const viewerRef = useRef<SkinViewer | null>(null);
  const drawingRef = useRef<OnDemandDrawing | null>(null);
  const [unavailable, setUnavailable] = useState(false);
  const onViewerRef = useRef(onViewer);
  onViewerRef.current = onViewer;

  useEffect(() => {
    let cancelled = false;
    const canvas = canvasRef.current;
    if (!canvas) return;
    if (!webglAvailable()) {
      setUnavailable(true);
      return;
    }
    void loadViewerCode()
      .then(({ SkinViewer }) => {
        if (cancelled) return;
        const viewer = new SkinViewer({
          canvas,
          width,
          height,
          background: VIEWER_START_BACKGROUND,
          preserveDrawingBuffer: true,
          zoom: 0.9,
          renderPaused: true,
        });
        configureMaterials(viewer);
        // Smoothing the edges was a second full pass over the canvas, most of a frame's cost
        // where the frame is drawn on the processor; the character's edges are pixel-sharp anyway.
        viewer.fxaaPass.enabled = false;
        // A slight turn shows at first sight that the character is a model, not a flat picture.
        viewer.playerObject.rotation.y = 0.5;
        viewerRef.current = viewer;
        const drawing = drawOnDemand(viewer);
        drawingRef.current = drawing;
        onViewerRef.current({ viewer, redraw: drawing.redraw });
      })
      .catch((failure: unknown) => {
        if (cancelled) return;
        useAppStore.getState().addError("[skinViewer] [create] → The 3D viewer could not start", failure);
        setUnavailable(true);
      });
    return () => {
      cancelled = true;
      drawingRef.current?.stop();
      drawingRef.current = null;
      viewerRef.current?.dispose();
      viewerRef.current = null;
      onViewerRef.current(null);
    };
    // The viewer is made once; later sizes go through setSize below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    viewerRef.current?.setSize(width, height);
    drawingRef.current?.redraw();
  }, [width, height]);

  if (unavailable) {
    return (
      <div className="skin-viewer__unavailable" role="status" style={{ width, height }}>
        {t("pack.skin.viewerUnavailable")}
      </div>
    );
  }
  return <canvas id="skin_container" ref={canvasRef} width={width} height={height} />;
}
