import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TILES, type TileState } from "@/lib/home/tiles";
import { PackTile } from "./PackTile";

afterEach(cleanup);

const skinTile = TILES[0]!;
const ACTIVE: TileState = { active: true, partOfCombination: false, mayBeChosen: true };
const FREE: TileState = { active: false, partOfCombination: false, mayBeChosen: true };

function renderTile(state: TileState, onChoose: () => Promise<boolean>) {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  render(<PackTile tile={skinTile} state={state} label="Skin Pack" onChoose={onChoose} />);
  return screen.getByRole("button");
}

describe("a pack tile", () => {
  it("keeps its last frame when a click on it changed nothing (a dialog asks first)", async () => {
    const onChoose = vi.fn(async () => false);
    const square = renderTile(ACTIVE, onChoose);
    expect(square.dataset.frame).toBe("23");
    await act(async () => {
      fireEvent.click(square);
    });
    expect(onChoose).toHaveBeenCalledTimes(1);
    expect(square.dataset.frame).toBe("23");
  });

  it("plays its animation from the first frame when a click chooses it", async () => {
    vi.useFakeTimers();
    try {
      vi.spyOn(console, "error").mockImplementation(() => undefined);
      // The page's state turns the tile active while the choice is still being answered.
      let rerender: (state: TileState) => void = () => undefined;
      const onChoose = vi.fn(async () => {
        rerender(ACTIVE);
        return true;
      });
      const view = render(<PackTile tile={skinTile} state={FREE} label="Skin Pack" onChoose={onChoose} />);
      rerender = (state) =>
        view.rerender(<PackTile tile={skinTile} state={state} label="Skin Pack" onChoose={onChoose} />);
      const square = screen.getByRole("button");
      await act(async () => {
        fireEvent.click(square);
      });
      const seen = [Number(square.dataset.frame)];
      for (let step = 0; step < 30; step += 1) {
        await act(async () => {
          vi.advanceTimersByTime(63);
        });
        seen.push(Number(square.dataset.frame));
      }
      expect(seen.slice(0, 4)).toEqual([0, 1, 2, 3]);
      expect(seen.at(-1)).toBe(23);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["a chosen tile darkens its figure on its colour", ACTIVE, "rgb(135, 190, 132)", "brightness(0.3)"],
    ["a free tile shows its figure as drawn", FREE, "", ""],
  ])("%s", (_name, state, background, filter) => {
    const square = renderTile(state, async () => true);
    expect(square.style.background).toBe(background);
    expect(square.querySelector("canvas")!.style.filter).toBe(filter);
  });
});
