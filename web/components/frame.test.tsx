import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SKIN_PACK, DEFAULT_TEXTURE_PACK, newProject, type Project } from "@/lib/project/model";
import { FakeShell } from "@/lib/shell/fake";
import { useAppStore } from "@/stores/appStore";
import { useStepsStore } from "@/stores/stepsStore";
import { AppInit } from "./AppInit";
import { useModals } from "./modalContext";
import { ModalProvider } from "./ModalProvider";
import { PackagePage } from "./package/PackagePage";
import { ProjectFrame } from "./project/ProjectFrame";
import { StepsProvider } from "./StepsProvider";

const navigation = vi.hoisted(() => ({ pathname: "/", replace: vi.fn(), push: vi.fn() }));
vi.mock("next/navigation", () => ({
  usePathname: () => navigation.pathname,
  useRouter: () => ({ replace: navigation.replace, push: navigation.push, prefetch: vi.fn() }),
}));

const initial = useAppStore.getState();
beforeEach(() => {
  useAppStore.setState(initial, true);
  useStepsStore.setState({ sidebarSteps: { title: [], stepsPath: [] }, steps: 0, currentStep: 0 });
  navigation.replace.mockReset();
  navigation.push.mockReset();
  navigation.pathname = "/";
});
afterEach(cleanup);

describe("the frame", () => {
  it("refuses the dialog registry outside its provider", () => {
    const Probe = () => {
      useModals();
      return null;
    };
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow("useModals must be used within a ModalProvider");
  });

  it("never leaves the page unclickable once no dialog is on screen", async () => {
    render(
      <ModalProvider>
        <p>page</p>
      </ModalProvider>,
    );
    document.body.style.pointerEvents = "none";
    await waitFor(() => expect(document.body.style.pointerEvents).toBe(""));
  });

  it("sends the user home from a project route when no project is open", () => {
    const addError = vi.fn();
    useAppStore.setState({ addError });
    navigation.pathname = "/project/art/";
    render(
      <StepsProvider>
        <ProjectFrame>
          <p>page</p>
        </ProjectFrame>
      </StepsProvider>,
    );
    expect(screen.queryByText("page")).toBeNull();
    expect(navigation.replace).toHaveBeenCalledWith("/");
    expect(addError).toHaveBeenCalledWith("[ProjectValidator] [useEffect] → No project found to edit");
  });

  it("goes home from the success page's Start New Project without the missing-pack warning", async () => {
    await act(async () => {
      await useAppStore.getState().changeLanguage("en", false);
    });
    const error = vi.fn();
    // Dropping the project is what the real action does first; the frame stays until the move home lands.
    const startFreshProject = vi.fn(async () => useAppStore.setState({ project: null }));
    useAppStore.setState({
      project: newProject("p", "world", 0),
      outputZipFile: "/home/user/Downloads/p.zip",
      startFreshProject,
      notify: { ...useAppStore.getState().notify, error },
    });
    navigation.pathname = "/project/package/";
    render(
      <StepsProvider>
        <ProjectFrame>
          <PackagePage />
        </ProjectFrame>
      </StepsProvider>,
    );
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start New Project" })));
    expect([startFreshProject.mock.calls.length, navigation.push.mock.calls, useAppStore.getState().project]).toEqual([
      1,
      [["/"]],
      null,
    ]);
    expect(error).not.toHaveBeenCalled();
  });

  it("still warns when the project goes while a project page is shown for any other reason", async () => {
    const error = vi.fn();
    useAppStore.setState({ project: newProject("p", "world", 0), notify: { ...useAppStore.getState().notify, error } });
    navigation.pathname = "/project/world/";
    render(
      <StepsProvider>
        <ProjectFrame>
          <p>page</p>
        </ProjectFrame>
      </StepsProvider>,
    );
    act(() => useAppStore.setState({ project: null }));
    expect(error).toHaveBeenCalledWith(expect.any(String), expect.objectContaining({ id: "not-editing-pack" }));
    expect(navigation.replace).toHaveBeenCalledWith("/");
  });

  it("waits on a project route while the project of a page that died is opened again", () => {
    const error = vi.fn();
    useAppStore.setState({ reopeningProject: true, notify: { ...useAppStore.getState().notify, error } });
    navigation.pathname = "/project/skin-pack/";
    render(
      <StepsProvider>
        <ProjectFrame>
          <p>page</p>
        </ProjectFrame>
      </StepsProvider>,
    );
    expect(screen.queryByText("page")).toBeNull();
    act(() => useAppStore.setState({ project: newProject("p", "skin", 0), reopeningProject: false }));
    expect(screen.getByText("page")).toBeTruthy();
    expect(error).not.toHaveBeenCalled();
    expect(navigation.replace).not.toHaveBeenCalled();
  });

  it("follows the address to the step and titles it", async () => {
    await act(async () => {
      await useAppStore.getState().changeLanguage("en", false);
    });
    useAppStore.setState({ project: newProject("p", "world", 0) });
    navigation.pathname = "/project/world";
    render(
      <StepsProvider>
        <ProjectFrame>
          <p>page</p>
        </ProjectFrame>
      </StepsProvider>,
    );
    expect(screen.getByText("page")).toBeTruthy();
    expect(useStepsStore.getState().currentStep).toBe(2);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("World");
    expect(screen.getByRole("button", { name: "Add Skin Pack" }).hasAttribute("disabled")).toBe(false);
  });

  it("opens each step at its top, whatever the step before was scrolled to", () => {
    useAppStore.setState({ project: newProject("p", "skin", 0) });
    navigation.pathname = "/project/art/";
    const frame = () => (
      <StepsProvider>
        <ProjectFrame>
          <p>page</p>
        </ProjectFrame>
      </StepsProvider>
    );
    const { rerender, container } = render(frame());
    const box = container.querySelector(".project-frame")!;
    let offset = 0;
    Object.defineProperty(box, "scrollTop", {
      get: () => offset,
      set: (value: number) => void (offset = value),
      configurable: true,
    });
    offset = 900;
    navigation.pathname = "/project/skin-pack/";
    rerender(frame());
    expect(offset).toBe(0);
  });

  it("titles step 0 inside a project route with the bare key", () => {
    useAppStore.setState({ project: newProject("p", "skin", 0) });
    navigation.pathname = "/project/unknown/";
    render(
      <StepsProvider>
        <ProjectFrame>
          <p>page</p>
        </ProjectFrame>
      </StepsProvider>,
    );
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("packType");
  });

  it("opens the gate on a first start while the version list does not answer, and fills the list in when it comes", async () => {
    const shell = new FakeShell();
    const uninstall = shell.install();
    const versions = shell.hold("get_bedrock_windows_versions");
    try {
      render(
        <AppInit>
          <p>routed page</p>
        </AppInit>,
      );
      await waitFor(() => expect(screen.getByText("routed page")).toBeTruthy());
      expect(useAppStore.getState().minecraftVersions).toEqual([]);
      await act(async () => {
        versions.release();
      });
      await waitFor(() =>
        expect(useAppStore.getState().minecraftVersions.map((choice) => choice.value)).toEqual([
          "1.21.50",
          "1.21.40",
          "1.20.80",
        ]),
      );
    } finally {
      uninstall();
    }
  });

  it("opens the gate on a damaged settings file", async () => {
    const shell = new FakeShell();
    const uninstall = shell.install();
    shell.writeText("/home/user/.local/share/Vellumark/settings.json", "{oops");
    try {
      render(
        <AppInit>
          <p>routed page</p>
        </AppInit>,
      );
      await waitFor(() => expect(screen.getByText("routed page")).toBeTruthy());
      expect(useAppStore.getState().language).toBe("en");
    } finally {
      uninstall();
    }
  });
});

const WORLD = newProject("p", "world", 0);
const WORLD_TEXTURE: Project = { ...WORLD, packType: "world_texture", texturePack: DEFAULT_TEXTURE_PACK() };
const WORLD_SKIN: Project = { ...WORLD, packType: "world_skin", skinPack: DEFAULT_SKIN_PACK() };
const MASHUP: Project = { ...WORLD_TEXTURE, packType: "mashup", skinPack: DEFAULT_SKIN_PACK() };

async function showFrame(project: Project, pathname: string) {
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
  useAppStore.setState({ project });
  navigation.pathname = pathname;
  render(
    <StepsProvider>
      <ProjectFrame>
        <p>page</p>
      </ProjectFrame>
    </StepsProvider>,
  );
}

describe("the Add Skin Pack button", () => {
  it.each([
    ["a world", WORLD, "/project/world/", "visible", false],
    ["a world without the closing slash", WORLD, "/project/world", "visible", false],
    ["a world with a texture pack", WORLD_TEXTURE, "/project/world/", "visible", false],
    ["a world with skins", WORLD_SKIN, "/project/world/", "visible", true],
    ["a mash-up", MASHUP, "/project/world/", "visible", true],
    ["a world, on the art page", WORLD, "/project/art/", "hidden", true],
  ])("on %s", async (_name, project, pathname, visibility, disabled) => {
    await showFrame(project, pathname);
    const button = document.querySelector<HTMLButtonElement>(".add-skin-pack")!;
    expect(button.textContent).toBe("Add Skin Pack");
    expect(button.style.visibility).toBe(visibility);
    expect(button.hasAttribute("disabled")).toBe(disabled);
  });

  it.each([
    ["a world", WORLD, "world_skin"],
    ["a world with a texture pack", WORLD_TEXTURE, "mashup"],
  ])("a press on %s adds a skin pack and moves to its step", async (_name, project, packType) => {
    await showFrame(project, "/project/world/");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Add Skin Pack" }));
    });
    expect(useAppStore.getState().project?.packType).toBe(packType);
    expect(useAppStore.getState().project?.skinPack).not.toBeNull();
    expect(useStepsStore.getState().currentStep).toBe(2);
    expect(navigation.push).toHaveBeenCalledWith("/project/skin-pack/");
  });
});

describe("back and forward", () => {
  it("move one step from the page shown and stop at either end", async () => {
    await showFrame(WORLD, "/project/world/");
    const back = screen.getByRole("button", { name: "Previous Step" });
    const forward = screen.getByRole("button", { name: "Next Step" });
    expect(useStepsStore.getState().currentStep).toBe(2);
    fireEvent.click(forward);
    expect(navigation.push).toHaveBeenLastCalledWith("/project/package/");
    expect(useStepsStore.getState().currentStep).toBe(3);
    expect(forward.hasAttribute("disabled")).toBe(true);
    for (const route of ["/project/world/", "/project/art/", "/"]) {
      fireEvent.click(back);
      expect(navigation.push).toHaveBeenLastCalledWith(route);
    }
    expect(useStepsStore.getState().currentStep).toBe(0);
    expect(back.hasAttribute("disabled")).toBe(true);
  });
});
