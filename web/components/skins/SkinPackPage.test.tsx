import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newProject, type SkinRecord } from "@/lib/project/model";
import { FakeShell } from "@/lib/shell/fake";
import { STEVE_SKIN } from "@/lib/skins/defaultSkins";
import { makePng } from "@/lib/skins/pngFixtures";
import { useAppStore } from "@/stores/appStore";
import { APPDATA, fakeNotify } from "@/stores/testStore";
import { SkinPackPage } from "./SkinPackPage";

const SKINS = `${APPDATA}/Projects/p/out/Content/skin_pack`;
const initial = useAppStore.getState();
let uninstall: () => void;
let shell: FakeShell;
const notify = fakeNotify();
const state = () => useAppStore.getState();

function skin(name: string, price: SkinRecord["price"] = "paid"): SkinRecord {
  return {
    name,
    file_name: `${name}.png`,
    file_path: `${SKINS}/${name}.png`,
    url_blob_path: `blob:${name}`,
    file: null,
    model: "default",
    price,
  };
}

async function showPage(skins: SkinRecord[]) {
  const project = newProject("p", "skin", 0);
  const pack = project.skinPack!;
  for (const entry of skins) if (entry.file_path) shell.writeText(entry.file_path, "png");
  useAppStore.setState({
    project: {
      ...project,
      skinPack: {
        ...pack,
        skinResolution: skins.length ? "64x64" : null,
        skinList: skins,
        texts: [
          {
            ...pack.texts[0]!,
            packName: "Knights",
            translations: skins.map((entry) => ({ key: entry.name, value: entry.name })),
          },
        ],
      },
    },
    skin: { ...STEVE_SKIN },
  });
  await act(async () => {
    render(<SkinPackPage />);
  });
}

beforeEach(async () => {
  vi.useRealTimers();
  shell = new FakeShell();
  uninstall = shell.install();
  useAppStore.setState(initial, true);
  useAppStore.setState({ notify, saveAllData: vi.fn(async () => {}), saveProject: vi.fn(async () => {}) });
  for (const mock of Object.values(notify)) mock.mockClear();
  // The DOM here has no WebGL; the canvas says so on the console.
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await act(async () => {
    await state().changeLanguage("en", false);
  });
});
afterEach(() => {
  cleanup();
  uninstall();
});

const shownName = () => state().skin.name;
const rows = () => [...document.querySelectorAll(".skin-row")].map((row) => row.textContent);
const press = async (key: string, target: Element | Window = window, code = key) => {
  await act(async () => {
    fireEvent.keyDown(target, { key, code });
  });
};

describe("the skin-pack page", () => {
  it("shows the first skin on opening and says when the 3D preview cannot run", async () => {
    await showPage([skin("A"), skin("B")]);
    expect(shownName()).toBe("A");
    expect(document.querySelector(".skin-viewer__unavailable")!.textContent).toBe(
      "The 3D preview is not available on this system; skins can still be imported and edited.",
    );
    expect(rows()).toEqual(["A", "B"]);
  });

  it("draws a long list around its view, and the rows scrolled to can be shown", async () => {
    const many = Array.from({ length: 3000 }, (_, index) => skin(`Skin${index}`));
    await showPage(many);
    expect(rows()).toEqual(many.slice(0, 60).map((entry) => entry.name));
    const list = document.querySelector<HTMLUListElement>(".skin-list")!;
    // What stands for the rows not drawn keeps the list as high as all of them.
    const spaces = [...list.querySelectorAll<HTMLElement>(".skin-list__space")].map((space) => space.style.height);
    expect(spaces).toEqual([`${2940 * 40}px`]);
    Object.defineProperty(list, "scrollTop", { configurable: true, value: 2000 * 40 });
    await act(async () => {
      fireEvent.scroll(list);
    });
    expect(rows()).toEqual(many.slice(1970, 2060).map((entry) => entry.name));
    await act(async () => {
      fireEvent.click([...document.querySelectorAll(".skin-row")].find((row) => row.textContent === "Skin2001")!);
    });
    expect(shownName()).toBe("Skin2001");
    expect(document.querySelector(".skin-row--selected")!.textContent).toBe("Skin2001");
  });

  it.each([
    [
      "the hidden file input",
      (file: File) => fireEvent.change(screen.getByTestId("skin-file-input"), { target: { files: [file] } }),
    ],
    [
      "a drop on the page",
      (file: File) => fireEvent.drop(document.querySelector(".skin-page")!, { dataTransfer: { files: [file] } }),
    ],
  ])("imports through %s though the viewer is missing", async (_name, deliver) => {
    await showPage([]);
    const png = makePng({ width: 64, height: 64, colourType: 6, depth: 8, samples: () => [1, 2, 3, 255] });
    await act(async () => {
      deliver(new File([png as BlobPart], "custom_Red_Knight.png", { type: "image/png" }));
    });
    await vi.waitFor(() => expect(rows()).toEqual(["Red Knight"]));
    expect(shell.files.get(`${SKINS}/Red Knight.png`)).toEqual(png);
  });

  it("steps through the list with the arrows and stops at the ends", async () => {
    await showPage([skin("A"), skin("B"), skin("C")]);
    const seen = [];
    for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp"]) {
      await press(key);
      seen.push(shownName());
    }
    expect(seen).toEqual(["B", "C", "C", "B"]);
  });

  it("renames the shown skin in its row with Enter, and Enter ends it", async () => {
    await showPage([skin("A"), skin("B")]);
    await press("Enter");
    const field = document.querySelector(".skin-row__rename") as HTMLInputElement;
    expect(field.closest(".skin-row")).not.toBeNull();
    await act(async () => {
      fireEvent.change(field, { target: { value: "Red Knight" } });
    });
    expect(state().project!.skinPack!.skinList[0]!.name).toBe("Red Knight");
    expect(state().project!.skinPack!.texts[0]!.translations[0]).toEqual({ key: "Red_Knight", value: "Red Knight" });
    await press("ArrowDown", field);
    expect(shownName()).toBe("Red Knight");
    await press("Enter", field);
    expect(document.querySelector(".skin-row__rename")).toBeNull();
    expect(rows()).toEqual(["Red Knight", "B"]);
  });

  it.each([
    ["focus is in a text field", () => (screen.getAllByRole("textbox")[0] as HTMLElement).focus()],
    [
      "a dialog is open",
      () =>
        document.body
          .appendChild(Object.assign(document.createElement("div"), { role: "dialog" }))
          .setAttribute("role", "dialog"),
    ],
    [
      "a row is being dragged",
      () => fireEvent.keyDown(document.querySelector(".skin-row")!, { key: " ", code: "Space" }),
    ],
  ])("ignores Enter and the arrows while %s", async (_name, arrange) => {
    await showPage([skin("A"), skin("B")]);
    await act(async () => {
      arrange();
    });
    await press("ArrowDown", document.activeElement ?? window);
    await press("Enter", document.activeElement ?? window);
    expect(shownName()).toBe("A");
    expect(document.querySelector(".skin-row__rename")).toBeNull();
    document.querySelectorAll('body > [role="dialog"]').forEach((node) => node.remove());
  });

  it("does not start a drag with Enter, which stays the rename key", async () => {
    await showPage([skin("A"), skin("B")]);
    const row = document.querySelector(".skin-row")!;
    await press("Enter", row, "Enter");
    expect(document.querySelector(".skin-row__rename")).not.toBeNull();
  });

  it("refuses a third free skin and lets a free skin go back to paid", async () => {
    await showPage([skin("A", "free"), skin("B", "free"), skin("C")]);
    await act(async () => {
      state().updateSkin(state().project!.skinPack!.skinList[2]!);
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: "Free" }));
    });
    expect(notify.error).toHaveBeenCalledWith("You can only have 2 free skins in a Pack.", {
      id: "exceeded-max-free-skins",
      closeButton: true,
    });
    expect(state().project!.skinPack!.skinList[2]!.price).toBe("paid");
    await act(async () => {
      state().updateSkin(state().project!.skinPack!.skinList[0]!);
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: "Paid" }));
    });
    expect(state().project!.skinPack!.skinList.map((entry) => entry.price)).toEqual(["paid", "free", "paid"]);
  });

  it("saves when the shown skin's own model or price changes, not when another skin is shown", async () => {
    await showPage([skin("A"), skin("B", "free"), skin("C")]);
    const saves = () => vi.mocked(state().saveProject).mock.calls.length;
    const click = async (name: string) =>
      act(async () => {
        fireEvent.click([...document.querySelectorAll(".skin-row")].find((row) => row.textContent === name)!);
      });
    await click("B");
    await click("C");
    expect(saves()).toBe(0);
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: "Free" }));
    });
    expect(saves()).toBe(1);
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: "Alex" }));
    });
    expect(saves()).toBe(2);
    expect(state().project!.skinPack!.skinList[2]).toMatchObject({ price: "free", model: "slim" });
  });

  it("deletes the shown skin, shows the one now in its place, and the default skin after the last", async () => {
    await showPage([skin("A"), skin("B")]);
    const remove = screen.getByRole("button", { name: "Delete Skin" }) as HTMLButtonElement;
    await act(async () => {
      fireEvent.click(remove);
    });
    await vi.waitFor(() => expect(rows()).toEqual(["B"]));
    expect(shownName()).toBe("B");
    expect(shell.has(`${SKINS}/A.png`)).toBe(false);
    await act(async () => {
      fireEvent.click(remove);
    });
    await vi.waitFor(() => expect(rows()).toEqual([]));
    expect(state().skin.url_blob_path).toBe(STEVE_SKIN.url_blob_path);
    expect(remove.disabled).toBe(true);
    expect((screen.getByPlaceholderText("Enter the character name") as HTMLInputElement).disabled).toBe(true);
  });

  it("deletes the skin that was shown when a reorder lands while its file is being removed", async () => {
    await showPage([skin("A"), skin("B"), skin("C")]);
    await press("ArrowDown");
    const removal = shell.hold("plugin:fs|remove");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Delete Skin" }));
    });
    await removal.reached;
    await act(async () => {
      // The list is already without the skin; the drag moves what the page shows.
      const project = state().project!;
      const [a, c] = project.skinPack!.skinList;
      state().setProject({
        ...project,
        skinPack: {
          ...project.skinPack!,
          skinList: [c!, a!],
          texts: [
            {
              ...project.skinPack!.texts[0]!,
              translations: ["C", "A"].map((name) => ({ key: name, value: name })),
            },
          ],
        },
      });
    });
    await act(async () => {
      removal.release();
    });
    await vi.waitFor(() => expect(rows()).toEqual(["C", "A"]));
    expect(state().project!.skinPack!.texts[0]!.translations.map((entry) => entry.key)).toEqual(["C", "A"]);
    expect(shell.has(`${SKINS}/B.png`)).toBe(false);
    expect(shell.has(`${SKINS}/A.png`)).toBe(true);
  });

  it("drags a skin never packaged, which has no file yet, while a run waits, and writes the order once it has ended", async () => {
    const unpackaged = (name: string) => ({ ...skin(name), file_path: "" });
    await showPage([unpackaged("A"), unpackaged("B"), unpackaged("C")]);
    shell.writeText(`${SKINS}/texts/languages.json`, "[]");
    expect([...document.querySelectorAll(".skin-row--selected")].map((row) => row.textContent)).toEqual(["A"]);
    // Rows stand one below the other, as the keyboard drag measures them.
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const index = [...document.querySelectorAll(".skin-row")].indexOf(this);
      const top = Math.max(index, 0) * 40;
      return { x: 0, y: top, top, left: 0, width: 200, height: 40, right: 200, bottom: top + 40, toJSON: () => ({}) };
    });
    const dialog = shell.hold("plugin:dialog|save");
    let run: Promise<boolean> | undefined;
    await act(async () => {
      run = state().packageProject(true);
      await dialog.reached;
    });
    const row = document.querySelector(".skin-row")!;
    await press(" ", row, "Space");
    await press("ArrowDown", row, "ArrowDown");
    await press(" ", row, "Space");
    await vi.waitFor(() => expect(rows()).toEqual(["B", "A", "C"]));
    expect(state().project!.skinPack!.skinList.map((entry) => entry.name)).toEqual(["B", "A", "C"]);
    expect(shell.has(`${SKINS}/skins.json`)).toBe(false);
    await act(async () => {
      dialog.release();
      await run;
      await state().whenTreeFree("p");
    });
    const listed = JSON.parse(shell.readText(`${SKINS}/skins.json`)!) as { skins: { texture: string }[] };
    expect(listed.skins.map((entry) => entry.texture)).toEqual(["custom_B.png", "custom_A.png", "custom_C.png"]);
  });

  it("shows an unnamed pack's name field empty, with the default name as its placeholder, so typing starts afresh", async () => {
    const project = newProject("p", "skin", 0);
    useAppStore.setState({
      project: {
        ...project,
        skinPack: { ...project.skinPack!, texts: [{ ...project.skinPack!.texts[0]!, packName: "" }] },
      },
      skin: { ...STEVE_SKIN },
    });
    await act(async () => {
      render(<SkinPackPage />);
    });
    const name = screen.getByRole("textbox", { name: "Pack Name" }) as HTMLInputElement;
    expect([name.value, name.placeholder]).toEqual(["", "Default Pack Name"]);
    await act(async () => {
      fireEvent.change(name, { target: { value: "K" } });
    });
    expect(state().project!.skinPack!.texts[0]!.packName).toBe("K");
  });

  it("saves the pack name and a character name while they are typed, with the caret still in the field", async () => {
    await showPage([skin("A")]);
    const saves = vi.mocked(state().saveAllData);
    const typeInto = async (field: HTMLElement, value: string) => {
      const before = saves.mock.calls.length;
      await act(async () => {
        field.focus();
        fireEvent.change(field, { target: { value } });
      });
      await waitFor(() => expect(saves.mock.calls.length).toBeGreaterThan(before));
      expect(document.activeElement).toBe(field);
    };
    await typeInto(screen.getByRole("textbox", { name: "Pack Name" }), "Knights of Old");
    await typeInto(screen.getByRole("textbox", { name: "Character Name" }), "Sir A");
    expect(state().project!.skinPack!.texts[0]!.packName).toBe("Knights of Old");
    expect(state().project!.skinPack!.skinList[0]!.name).toBe("Sir A");
  });

  it("tells the creator when a name typed cannot be saved", async () => {
    await showPage([skin("A")]);
    useAppStore.setState({
      saveAllData: vi.fn(async () => {
        throw new Error("failed to write_text_file x: No space left on device");
      }),
    });
    await act(async () => {
      fireEvent.change(screen.getByRole("textbox", { name: "Pack Name" }), { target: { value: "Knights of Old" } });
    });
    await waitFor(() =>
      expect(notify.error).toHaveBeenCalledWith(
        "Your project could not be saved: There is not enough free space on the disk. Free some space and try again.",
        expect.objectContaining({ id: "save-failed" }),
      ),
    );
  });

  it("keeps the last valid pack version while the typed one does not parse", async () => {
    await showPage([skin("A")]);
    const version = screen.getByRole("textbox", { name: "Pack Version" });
    for (const typed of ["1.2.0", "1..0"]) {
      await act(async () => {
        fireEvent.change(version, { target: { value: typed } });
      });
    }
    expect(state().project!.skinPack!.manifest.header.version).toEqual([1, 2, 0]);
    expect(screen.getByText("Version must be a valid version number [0-9].[0-9].[0-9]")).toBeTruthy();
  });

  it("switches a default record between the two default skins and a pack skin's model", async () => {
    await showPage([]);
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: "Alex" }));
    });
    expect(state().skin.file_name).toBe("alex.png");
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: "Steve" }));
    });
    expect(state().skin.file_name).toBe("steve.png");
  });
});
