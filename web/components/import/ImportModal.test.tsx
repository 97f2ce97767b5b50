import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emptyInitialAnalysis, seedPackAnalysis } from "@/lib/import/analysisRecords";
import { newProject } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";
import { ImportStatus } from "@/lib/import/importRun";
import { DEFAULT_IMPORT_STATE } from "@/stores/importSlice";
import { useModals, type ModalRegistry } from "../modalContext";
import { ModalProvider } from "../ModalProvider";

const router = { push: vi.fn(), prefetch: vi.fn() };
vi.mock("next/navigation", () => ({ useRouter: () => router, usePathname: () => "/" }));

const initial = useAppStore.getState();
let registry: ModalRegistry;
function Probe() {
  registry = useModals();
  return null;
}

const notify = () => ({
  error: vi.fn(),
  success: vi.fn(),
  info: vi.fn(),
  loading: vi.fn(),
  dismiss: vi.fn(),
  shownIds: vi.fn((): (string | number)[] => ["project-found", "unzipping-file"]),
});
const store = () => useAppStore.getState();

function analysedSkinPack() {
  const packAnalysis = seedPackAnalysis(emptyInitialAnalysis(), "Skins", "/picks/Skins.zip", false);
  packAnalysis.isSkinPack = true;
  packAnalysis.hasMarketingArts = true;
  useAppStore.setState({
    importState: {
      ...DEFAULT_IMPORT_STATE(),
      packAnalysis,
      initialAnalyzeResult: emptyInitialAnalysis(),
      packFilePath: "/picks/Skins.zip",
      importFlags: { ...DEFAULT_IMPORT_STATE().importFlags, skinPack: true, arts: true },
    },
  });
}

async function openDialog(mode: Parameters<ModalRegistry["openImportModal"]>[0] = "NORMAL") {
  render(
    <ModalProvider>
      <Probe />
    </ModalProvider>,
  );
  await act(async () => registry.openImportModal(mode));
}

const dialog = () => screen.queryByRole("dialog");

beforeEach(async () => {
  useAppStore.setState({ ...initial, notify: notify() }, true);
  router.push.mockClear();
  router.prefetch.mockClear();
  await act(async () => {
    await store().changeLanguage("en", false);
  });
});
afterEach(cleanup);

describe("the import dialog", () => {
  it("lists the found items of its mode, and only the Art switch can be turned", async () => {
    analysedSkinPack();
    await openDialog();
    const switches = within(dialog()!).getAllByRole("switch");
    expect(switches.map((item) => [item.getAttribute("aria-label"), (item as HTMLInputElement).disabled])).toEqual([
      ["Skin Pack", true],
      ["Art", false],
    ]);
    fireEvent.click(switches[1]!);
    expect(store().importState.importFlags.arts).toBe(false);
  });

  it("says which skin pack is taken of several, and which packs go as they were picked", async () => {
    analysedSkinPack();
    const analysis = store().importState.packAnalysis!;
    analysis.skinPackChoice = { taken: "Knights", leftOut: ["Squires", "Pages"] };
    analysis.resourcePack.folderName = "LooksA";
    analysis.carriedPacks = { behavior: [], resource: ["LooksB"] };
    await openDialog();
    expect([...dialog()!.querySelectorAll(".import-dialog__note")].map((note) => note.textContent)).toEqual([
      "A project holds one skin pack: “Knights”, the first in the pick, is taken; left out: “Squires”, “Pages”.",
      "The pick holds more packs than the project edits: “LooksB”. They go into the package as they were picked. " +
        "The project edits “LooksA”, the first of each kind in the pick.",
    ]);
  });

  it.each(["WORLD", "ADDON"] as const)("lists a texture pack as the resource pack in the %s mode", async (mode) => {
    analysedSkinPack();
    const analysis = store().importState.packAnalysis!;
    analysis.isSkinPack = false;
    analysis.isTexturePack = analysis.hasResourcePack = true;
    await openDialog(mode);
    expect(
      within(dialog()!)
        .getAllByRole("switch")
        .map((item) => item.getAttribute("aria-label")),
    ).toEqual(["Resource Pack"]);
  });

  it.each([
    ["TEXTURE", "No compatible content found in the selected file/folder."],
    ["SKIN", "No specific items applicable for this import type."],
  ] as const)("says what a %s import finds in a skin pack", async (mode, text) => {
    analysedSkinPack();
    await openDialog(mode);
    expect(within(dialog()!).getByText(text)).toBeTruthy();
  });

  it("cannot be closed, and starts nothing, while an import runs", async () => {
    analysedSkinPack();
    const importPack = vi.fn(async () => ({ packAnalysis: null, initialAnalyzeResult: null, error: null }));
    useAppStore.setState({
      importPack,
      importState: {
        ...store().importState,
        importing: true,
        importStatus: { ...store().importState.importStatus, skinPack: ImportStatus.IMPORTING },
      },
    });
    await openDialog();
    fireEvent.click(within(dialog()!).getByRole("button", { name: "Close" }));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await act(async () => registry.closeImportModal());
    expect(dialog()).not.toBeNull();
    for (const name of ["Open File", "Open Folder", "Importing content"])
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByLabelText("Importing content")).toBeTruthy();
    expect(importPack).not.toHaveBeenCalled();
  });

  it("shows why a pick cannot be read", async () => {
    useAppStore.setState({
      openFileOrFolder: vi.fn(async () => {
        useAppStore.setState({ importPickError: "The archive cannot be read: no end record" });
        return false;
      }),
    });
    await openDialog();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Open File" })));
    expect(within(dialog()!).getByRole("alert").textContent).toBe("The archive cannot be read: no end record");
  });

  it("warns once that a project is open, with a warning that outlives the dialog, then imports", async () => {
    analysedSkinPack();
    useAppStore.setState({ project: newProject("open", "world", 1) });
    const importPack = vi.fn(async () => ({ packAnalysis: null, initialAnalyzeResult: null, error: null }));
    useAppStore.setState({ importPack });
    await openDialog();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Open File" })));
    expect(store().notify.info).toHaveBeenCalledWith("A project was found. Do you want to import a new one?", {
      id: "project-found",
      duration: Infinity,
      closeButton: true,
    });
    expect(dialog()).toBeNull();
    expect(store().notify.dismiss).not.toHaveBeenCalledWith("project-found");
    expect(store().notify.dismiss).toHaveBeenCalledWith("unzipping-file");
    expect(store().importState).toMatchObject({ acceptedImport: true, packFilePath: "/picks/Skins.zip" });
    expect(importPack).not.toHaveBeenCalled();

    await act(async () => registry.openImportModal("NORMAL"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Open File" })));
    expect(importPack).toHaveBeenCalledWith("NORMAL");
    expect(router.push).toHaveBeenCalledWith("/project/art/");
    expect(dialog()).toBeNull();
  });

  it("asks through the unfinished-project dialog before the reset discards the project", async () => {
    analysedSkinPack();
    const createProject = vi.fn(async () => null);
    useAppStore.setState({ project: newProject("open", "world", 1), createProject });
    await openDialog();
    fireEvent.click(screen.getByRole("button", { name: "Start over with another file or folder" }));
    expect(createProject).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Continue" })));
    expect(createProject).toHaveBeenCalledWith(null);
    expect(store().importState.packFilePath).toBeNull();
  });

  it("shows a failed import as an error toast and stays open", async () => {
    analysedSkinPack();
    useAppStore.setState({
      importPack: vi.fn(async () => ({
        packAnalysis: null,
        initialAnalyzeResult: null,
        error: { message: "Failed to import Skin Pack." },
      })),
    });
    await openDialog();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Import" })));
    expect(store().notify.error).toHaveBeenCalledWith("Failed to import Skin Pack.");
    expect(dialog()).not.toBeNull();
    expect(router.push).not.toHaveBeenCalled();
    expect(store().importLeavingHome).toBe(false);
  });

  it("from the start page, has the art page fetched while it is open and holds the start page still on the way there", async () => {
    analysedSkinPack();
    useAppStore.setState({
      importPack: vi.fn(async () => ({ packAnalysis: null, initialAnalyzeResult: null, error: null })),
    });
    await openDialog();
    expect(router.prefetch).toHaveBeenCalledWith("/project/art/");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Import" })));
    expect(dialog()).toBeNull();
    expect(router.push).toHaveBeenCalledWith("/project/art/");
    // The dialog's reset comes first: it must not clear the hold it is followed by.
    expect(store().importLeavingHome).toBe(true);
    expect(store().importState.packFilePath).toBeNull();
  });
});
