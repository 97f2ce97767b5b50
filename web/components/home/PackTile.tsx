"use client";

// One tile of the pack-type selection: its label strip and its animation drawn on a canvas.
import { useEffect, useRef, useState } from "react";
import { FRAME_COUNT, framePath, type Tile, type TileState } from "@/lib/home/tiles";

const PERIOD_MS = 63;
const CHOSEN_FIGURE_FILTER = "brightness(0.3)";

/** `onChoose` answers whether the project changed; it does not when a dialog asks first. */
export function PackTile({
  tile,
  state,
  label,
  onChoose,
}: {
  tile: Tile;
  state: TileState;
  label: string;
  onChoose: () => Promise<boolean>;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const images = useRef<HTMLImageElement[]>([]);
  const hoverTimer = useRef<ReturnType<typeof setInterval> | null>(null);
  const playTimer = useRef<ReturnType<typeof setInterval> | null>(null);
  const [frame, setFrame] = useState(0);
  const [playing, setPlaying] = useState(false);
  const { active, partOfCombination, mayBeChosen } = state;

  const stopHover = () => {
    if (hoverTimer.current) clearInterval(hoverTimer.current);
    hoverTimer.current = null;
  };
  const stopPlay = () => {
    if (playTimer.current) clearInterval(playTimer.current);
    playTimer.current = null;
    setPlaying(false);
  };
  // From the first frame: the tile may already show its last one, put there when it turned active
  // while the choice was still being answered.
  const playOnce = () => {
    stopPlay();
    setFrame(0);
    setPlaying(true);
    playTimer.current = setInterval(() => {
      setFrame((current) => {
        if (current >= FRAME_COUNT - 1) {
          stopPlay();
          return FRAME_COUNT - 1;
        }
        return current + 1;
      });
    }, PERIOD_MS);
  };

  useEffect(() => {
    images.current = Array.from({ length: FRAME_COUNT }, (_, index) => {
      const image = new Image();
      image.src = framePath(tile.frames, index);
      return image;
    });
    return () => {
      stopHover();
      stopPlay();
    };
  }, [tile.frames]);

  useEffect(() => {
    const element = canvas.current;
    const image = images.current[frame];
    const context = element?.getContext?.("2d");
    if (!element || !image || !context) return;
    const draw = () => {
      element.width = element.clientWidth || 160;
      element.height = element.clientHeight || 160;
      context.imageSmoothingEnabled = false;
      context.clearRect(0, 0, element.width, element.height);
      context.drawImage(image, 0, 0, element.width, element.height);
    };
    if (image.complete && image.naturalWidth > 0) draw();
    else image.onload = draw;
  }, [frame]);

  useEffect(() => {
    if (!partOfCombination && !playing) setFrame(active ? FRAME_COUNT - 1 : 0);
  }, [partOfCombination, playing, active]);

  useEffect(() => {
    if (!partOfCombination) return;
    if (active && !playing && frame < FRAME_COUNT - 1) playOnce();
    if (!active) {
      stopPlay();
      setFrame(0);
    }
    // Reacts to the tile's place in the combination, not to every frame.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [partOfCombination, active]);

  const enter = () => {
    if (active || playing || hoverTimer.current) return;
    hoverTimer.current = setInterval(() => setFrame((current) => (current + 1) % FRAME_COUNT), PERIOD_MS);
  };
  const leave = () => {
    if (!hoverTimer.current) return;
    stopHover();
    setFrame(0);
  };
  const click = async () => {
    if (!mayBeChosen && !partOfCombination) return;
    const wasActive = active;
    const changed = await onChoose();
    // Nothing changed yet (a dialog asks first): the tile keeps its frame while it stays active.
    if (!changed || partOfCombination) return;
    stopHover();
    if (wasActive) {
      stopPlay();
      setFrame(0);
    } else playOnce();
  };

  const coloured = active || partOfCombination;
  const strip = active ? "#C71B77" : mayBeChosen ? "#3E4E91" : "#475569";
  return (
    <div className="pack-tile" data-kind={tile.kind}>
      <div
        className="pack-tile__label"
        style={{ background: strip, opacity: mayBeChosen ? 1 : 0.5, borderBottomWidth: mayBeChosen ? undefined : 0 }}
      >
        {label}
      </div>
      <button
        type="button"
        className="pack-tile__square"
        aria-pressed={active}
        disabled={!mayBeChosen}
        data-frame={frame}
        style={{
          background: coloured ? tile.colour : undefined,
          opacity: mayBeChosen ? 1 : 0.5,
          cursor: mayBeChosen ? "pointer" : "not-allowed",
        }}
        onMouseEnter={enter}
        onMouseLeave={leave}
        onClick={() => void click()}
      >
        {/* The figure is drawn in the tile's own colour: on the coloured square it is darkened to stay visible. */}
        <canvas ref={canvas} aria-hidden style={{ filter: coloured ? CHOSEN_FIGURE_FILTER : undefined }} />
      </button>
    </div>
  );
}
