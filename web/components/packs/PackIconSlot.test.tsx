import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newProject, type PackContent, type Project } from "@/lib/project/model";
import { ModalProvider } from "@/components/ModalProvider";
import { useAppStore } from "@/stores/appStore";
import { WorldPackPage } from "./WorldPackPage";
import { fakeNotify } from "@/stores/testStore";

vi.mock("next/navigation", () => ({
  useRouter: () => ({ replace: vi.fn(), push: vi.fn(), prefetch: vi.fn() }),
  usePathname: () => "/",
}));

const initial = useAppStore.getState();
const notify = fakeNotify();

beforeEach(async () => {
  useAppStore.setState(initial, true);
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
  notify.error.mockReset();
  useAppStore.setState({ notify, saveAllData: vi.fn(async () => undefined) });
});
afterEach(cleanup);

const pack = (header: Record<string, unknown>): PackContent => ({
  file: null,
  filePath: "",
  defaultLangIndex: 0,
  importType: "FOLDER",
  texts: [{ packTextLanguage: "en_US.lang", packName: "P", packDescription: "", translations: [] }],
  manifest: { header: { uuid: "u", version: [1, 0, 0], ...header } },
});

function project(behaviorHeader: Record<string, unknown>): Project {
  const base = newProject("p", "world", 0);
  return {
    ...base,
    worldPack: {
      world: pack({ base_game_version: [1, 21, 0] }),
      behaviorPack: pack(behaviorHeader),
      resourcePack: pack({ min_engine_version: [1, 21, 0] }),
    },
  };
}

const slot = (name: string) => document.querySelector<HTMLElement>(`[data-slot="${name}"]`)!;
const show = () =>
  render(
    <ModalProvider>
      <WorldPackPage kind="WORLD" />
    </ModalProvider>,
  );

describe("pack icon slots", () => {
  it("opens the file dialog of the slot whose button was pressed", () => {
    useAppStore.setState({ project: project({ min_engine_version: [1, 21, 0] }) });
    show();
    const opened: string[] = [];
    vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
      opened.push(this.id);
    });
    fireEvent.click(within(slot("behaviorPackIcon")).getByRole("button", { name: "Load Pack Icon" }));
    expect(opened).toEqual(["pack-icon-WORLD-behaviorPackIcon"]);
  });

  it("takes nothing in a slot that is not enabled", async () => {
    const onKeyArtFileChange = vi.fn(async () => ({ success: true as const }));
    useAppStore.setState({ project: project({}), onKeyArtFileChange });
    show();
    const behavior = slot("behaviorPackIcon");
    expect(behavior.getAttribute("aria-disabled")).toBe("true");
    expect(within(behavior).getByRole("button", { name: "Load Pack Icon", hidden: true })).toHaveProperty(
      "disabled",
      true,
    );
    const input = behavior.querySelector<HTMLInputElement>('input[type="file"]')!;
    await act(async () =>
      fireEvent.change(input, { target: { files: [new File(["x"], "icon.png", { type: "image/png" })] } }),
    );
    expect(onKeyArtFileChange).not.toHaveBeenCalled();
    expect(slot("resourcePackIcon").getAttribute("aria-disabled")).toBe("false");
  });

  it("shows an upload failure as one toast per message, filled in from the result", async () => {
    const failure = {
      success: false as const,
      message: "project.views.art.errors.imageDifferentSize",
      correctSize: "256 x 256px",
      fileName: "icon.png",
    };
    const onKeyArtFileChange = vi.fn(async () => failure);
    useAppStore.setState({ project: project({ min_engine_version: [1, 21, 0] }), onKeyArtFileChange });
    show();
    const input = slot("behaviorPackIcon").querySelector<HTMLInputElement>('input[type="file"]')!;
    for (let attempt = 0; attempt < 2; attempt++) {
      await act(async () =>
        fireEvent.change(input, { target: { files: [new File(["x"], "icon.png", { type: "image/png" })] } }),
      );
    }
    expect(onKeyArtFileChange).toHaveBeenCalledWith([expect.any(File)], "behaviorPackIcon", "fileList");
    expect(notify.error.mock.calls).toEqual([
      ["Image must be 256 x 256px", { id: failure.message, closeButton: true }],
      ["Image must be 256 x 256px", { id: failure.message, closeButton: true }],
    ]);
  });

  it("offers to copy the world icon into the pack slots, and deletes an icon", async () => {
    const deleteArt = vi.fn(async () => undefined);
    const duplicateDefaultIcon = vi.fn(async () => ({ success: true }));
    const withIcons = project({ min_engine_version: [1, 21, 0] });
    withIcons.arts = {
      ...withIcons.arts,
      worldIcon: { url_blob_path: "blob:world" },
      resourcePackIcon: { virtual_path: "asset://rp.png" },
    };
    useAppStore.setState({ project: withIcons, deleteArt, duplicateDefaultIcon });
    show();
    expect(within(slot("worldIcon")).queryByRole("button", { name: "Duplicate Default" })).toBeNull();
    expect(slot("resourcePackIcon").querySelector("img")!.getAttribute("src")).toBe("asset://rp.png");
    fireEvent.click(within(slot("behaviorPackIcon")).getByRole("button", { name: "Duplicate Default" }));
    fireEvent.click(within(slot("resourcePackIcon")).getByRole("button", { name: "Delete Pack Icon" }));
    expect(duplicateDefaultIcon).toHaveBeenCalledWith("behaviorPackIcon");
    expect(deleteArt).toHaveBeenCalledWith("resourcePackIcon");
    expect(screen.getAllByRole("button", { name: "Delete Pack Icon" })).toHaveLength(2);
  });
});
