import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Art } from "@/lib/art/artKinds";
import { newProject } from "@/lib/project/model";
import type { PackType } from "@/lib/project/packTypes";
import { ModalProvider } from "@/components/ModalProvider";
import { TipsProvider } from "@/components/TipsProvider";
import { useAppStore } from "@/stores/appStore";
import { useTipsStore } from "@/stores/tipsStore";
import { ArtPage } from "./ArtPage";
import { droppedOrder } from "./MarketingArtGrid";
import { middleScroll, scrollAfterDrag } from "./PanoramaViewer";
import { fakeNotify } from "@/stores/testStore";

const initial = useAppStore.getState();
const notify = fakeNotify();
const shot = (name: string, favorite = false): Art => ({
  url_blob_path: `blob:${name}`,
  path: "",
  virtual_path: "",
  favorite,
});

async function showPage(type: string, arts: Record<string, unknown> = {}, operations: Record<string, unknown> = {}) {
  const project = newProject("p", type as PackType, 0);
  useAppStore.setState(
    { ...initial, notify, project: { ...project, arts: { ...project.arts, ...arts } }, ...operations },
    true,
  );
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
  render(
    <ModalProvider>
      <TipsProvider>
        <ArtPage />
      </TipsProvider>
    </ModalProvider>,
  );
}
const slots = () =>
  [...document.querySelectorAll("[data-slot], [data-section]")].map(
    (element) => element.getAttribute("data-slot") ?? element.getAttribute("data-section"),
  );
const favourites = () =>
  [...document.querySelectorAll("[data-tile]")].map((tile) => tile.getAttribute("data-favorite") === "true");

beforeEach(() => {
  notify.error.mockClear();
  useTipsStore.setState({ tips: {} });
});
afterEach(cleanup);

describe("the art page", () => {
  it.each([
    ["skin", ["keyArt", "partnerArt"]],
    ["world_skin", ["keyArt", "partnerArt", "packIcon", "marketingArts", "panorama"]],
    ["mashup", ["keyArt", "partnerArt", "packIcon", "marketingArts", "panorama"]],
    ["add_on", ["keyArt", "partnerArt", "packIcon", "marketingArts", "panorama"]],
  ])("a %s project shows %j", async (type, shown) => {
    await showPage(type);
    expect(slots()).toEqual(shown);
  });

  it("a refused image becomes a toast with its size, and the slot stays empty", async () => {
    const onKeyArtFileChange = vi.fn(async () => ({
      success: false,
      message: "project.views.art.errors.imageDifferentSize",
      correctSize: "1920 x 1080px",
      fileName: "a.jpg",
    }));
    await showPage("world", {}, { onKeyArtFileChange });
    const zone = screen.getAllByRole("button", { name: "Select High Res Key Art" })[0]!;
    await act(async () => {
      fireEvent.drop(zone, {
        dataTransfer: {
          files: [
            new File([new Uint8Array([1])], "a.jpg", { type: "image/jpeg" }),
            new File([new Uint8Array([1])], "b.jpg", { type: "image/jpeg" }),
          ],
          types: ["Files"],
        },
      });
    });
    expect(onKeyArtFileChange).toHaveBeenCalledWith(
      [expect.objectContaining({ name: "a.jpg" }), expect.objectContaining({ name: "b.jpg" })],
      "keyArt",
      "fileList",
    );
    expect(notify.error).toHaveBeenCalledWith("Image must be 1920 x 1080px");
    expect(document.querySelector('[data-slot="keyArt"] img')).toBeNull();
  });

  it("a slot with an image shows it and its button deletes it", async () => {
    const deleteArt = vi.fn(async () => {});
    await showPage("world", { partnerArt: shot("partner") }, { deleteArt });
    expect(document.querySelector('[data-slot="partnerArt"] img')?.getAttribute("src")).toBe("blob:partner");
    fireEvent.click(screen.getByRole("button", { name: "Delete High Res Partner Art" }));
    expect(deleteArt).toHaveBeenCalledWith("partnerArt");
  });

  it("closing a tip, or its Show me, keeps it away", async () => {
    await showPage("world");
    const partnerTip = document.querySelector('[data-tip="art.partnerart"]')!;
    fireEvent.click(within(partnerTip as HTMLElement).getByRole("button", { name: "Show me" }));
    fireEvent.click(
      within(document.querySelector('[data-tip="art.keyart"]') as HTMLElement).getAllByRole("button")[0]!,
    );
    expect([...document.querySelectorAll("[data-tip]")].map((tip) => tip.getAttribute("data-tip"))).toEqual([
      "art.packIcon",
    ]);
    expect(useTipsStore.getState().tips).toEqual({ "art.partnerart": true, "art.keyart": true });
  });
});

describe("the marketing screenshots", () => {
  it("the eleventh favourite is refused; unmarking one lets another be marked", async () => {
    const list = [...Array.from({ length: 10 }, (_, at) => shot(`f${at}`, true)), shot("plain")];
    const toggleFavouriteMarketingArt = vi.fn();
    await showPage("world", { marketingArts: list }, { toggleFavouriteMarketingArt });
    const tile = (index: number) => document.querySelector(`[data-tile="${index}"]`) as HTMLElement;
    fireEvent.click(within(tile(10)).getByRole("button", { name: "Favorite" }));
    expect(notify.error).toHaveBeenCalledWith("You can only mark 10 screenshots as favorite");
    expect(toggleFavouriteMarketingArt).not.toHaveBeenCalled();
    fireEvent.click(within(tile(3)).getByRole("button", { name: "Unfavorite" }));
    fireEvent.click(within(tile(10)).getByRole("button", { name: "Favorite" }));
    expect(toggleFavouriteMarketingArt.mock.calls).toEqual([[3], [10]]);
    expect(favourites().filter(Boolean)).toHaveLength(10);
    expect(favourites()[10]).toBe(true);
  });

  it("delete removes the tile at once and names its place", async () => {
    const deleteArt = vi.fn(async () => {});
    await showPage("world", { marketingArts: [shot("a"), shot("b"), shot("c")] }, { deleteArt });
    fireEvent.click(
      within(document.querySelector('[data-tile="1"]') as HTMLElement).getByRole("button", { name: "Delete" }),
    );
    expect(deleteArt).toHaveBeenCalledWith("marketingArts", 1);
    expect([...document.querySelectorAll("[data-tile] img")].map((image) => image.getAttribute("src"))).toEqual([
      "blob:a",
      "blob:c",
    ]);
  });

  it("a click on a screenshot opens the preview on it with all screenshots", async () => {
    await showPage("world", { marketingArts: [shot("a"), shot("b"), shot("c")] });
    fireEvent.click(screen.getByRole("button", { name: "Screenshots 2" }));
    const dialog = await screen.findByRole("dialog");
    expect(
      within(dialog)
        .getAllByRole("button", { name: /^[0-9]$/ })
        .map((button) => button.className.includes("is-current")),
    ).toEqual([false, true, false]);
  });

  it("an empty list shows an empty cell before the add tile", async () => {
    await showPage("world");
    const cells = [...document.querySelectorAll(".marketing-grid__tiles > li")].map((cell) => cell.className);
    expect(cells).toEqual(["marketing-grid__empty", "marketing-tile marketing-tile--add"]);
  });

  it("Space picks a tile up and Enter does not", async () => {
    await showPage("world", { marketingArts: [shot("a"), shot("b")] });
    const handle = screen.getByRole("button", { name: "Screenshots 1" });
    handle.focus();
    fireEvent.keyDown(handle, { code: "Enter", key: "Enter" });
    expect(document.querySelector(".is-dragging")).toBeNull();
    await act(async () => {
      fireEvent.keyDown(handle, { code: "Space", key: " " });
    });
    expect(document.querySelector(".is-dragging")).not.toBeNull();
    await act(async () => {
      fireEvent.keyDown(handle, { code: "Space", key: " " });
    });
    expect(document.querySelector(".is-dragging")).toBeNull();
  });

  it.each<[string, string, string | null, { from: number; to: number } | null]>([
    ["a drop on another tile moves between their places", "a", "c", { from: 0, to: 2 }],
    ["a drop back on itself changes nothing", "b", "b", null],
    ["a drop over nothing changes nothing", "b", null, null],
    ["an unknown tile changes nothing", "x", "a", null],
  ])("%s", (_name, active, over, move) => {
    expect(droppedOrder(["a", "b", "c"], active, over)).toEqual(move);
  });
});

describe("the panorama", () => {
  it("dragging 100 px to the right scrolls 150 px towards the start", () => {
    expect(scrollAfterDrag(500, 40, 140)).toBe(350);
    expect(middleScroll(2000, 1000)).toBe(500);
  });

  it("the hint fades once the box is scrolled away from the middle", async () => {
    await showPage("world", { panorama: shot("pano") });
    const box = screen.getByTestId("panorama-box");
    const hint = box.querySelector(".panorama__hint")!;
    expect(hint.className).not.toContain("is-hidden");
    box.scrollLeft = 120;
    fireEvent.scroll(box);
    expect(hint.className).toContain("is-hidden");
    box.scrollLeft = 0;
    fireEvent.scroll(box);
    expect(hint.className).toContain("is-hidden");
  });

  it("without a panorama its button opens the zone's file dialog", async () => {
    await showPage("world");
    const field = document.getElementById("panorama-file-input") as HTMLInputElement;
    const opened = vi.spyOn(field, "click");
    fireEvent.click(screen.getAllByRole("button", { name: "Select Panorama" }).at(-1)!);
    expect(opened).toHaveBeenCalledTimes(1);
  });
});
