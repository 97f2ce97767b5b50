import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newProject } from "@/lib/project/model";
import { FakeShell } from "@/lib/shell/fake";
import { useAppStore } from "@/stores/appStore";
import { useStepsStore } from "@/stores/stepsStore";
import { AppInit } from "./AppInit";
import { ModalProvider, useModals } from "./ModalProvider";
import { ProjectFrame } from "./project/ProjectFrame";
import { StepsProvider } from "./StepsProvider";

const navigation = vi.hoisted(() => ({ pathname: "/", replace: vi.fn(), push: vi.fn() }));
vi.mock("next/navigation", () => ({
  usePathname: () => navigation.pathname,
  useRouter: () => ({ replace: navigation.replace, push: navigation.push }),
}));

const initial = useAppStore.getState();
beforeEach(() => {
  useAppStore.setState(initial, true);
  useStepsStore.setState({ sidebarSteps: { title: [], stepsPath: [] }, steps: 0, currentStep: 0 });
  navigation.replace.mockReset();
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
