import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newProject } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";
import { useStepsStore } from "@/stores/stepsStore";
import { ModalProvider } from "../ModalProvider";
import { PackTypeSelection } from "./PackTypeSelection";

const router = vi.hoisted(() => ({ push: vi.fn(), replace: vi.fn() }));
vi.mock("next/navigation", () => ({ useRouter: () => router, usePathname: () => "/" }));

const initial = useAppStore.getState();
beforeEach(async () => {
  useAppStore.setState(initial, true);
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
});
afterEach(cleanup);

describe("the start page", () => {
  it.each([
    ["Continue changes the project", "Continue", 1],
    ["closing the dialog keeps it", "Close", 0],
  ])("asks before an active tile of an edited project changes it: %s", async (_name, answer, changes) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const createProject = vi.fn(async () => null);
    useAppStore.setState({ project: newProject("p", "skin", 0), importedOrEditedProject: true, createProject });
    render(
      <ModalProvider>
        <PackTypeSelection />
      </ModalProvider>,
    );
    const [active] = screen.getAllByRole("button", { pressed: true });
    await act(async () => {
      fireEvent.click(active!);
    });
    expect(createProject).not.toHaveBeenCalled();
    expect(screen.getByText(/Would you like to save the unfinished project/)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getAllByRole("button", { name: answer }).at(-1)!);
    });
    expect(createProject).toHaveBeenCalledTimes(changes);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps its shapes still from an import's start until the page has given way to the project's", async () => {
    useAppStore.setState({ animatedLayout: true });
    const { unmount } = render(
      <ModalProvider>
        <PackTypeSelection />
      </ModalProvider>,
    );
    const drifting = () => document.querySelector(".home__background")!.getAttribute("data-drifting");
    expect(drifting()).toBe("true");
    const phases: [string, () => void, string][] = [
      ["importing", () => useAppStore.getState().setImportValue("importing", true), "false"],
      [
        "finished, leaving",
        () => {
          useAppStore.getState().setImportValue("importing", false);
          useAppStore.getState().setImportLeavingHome(true);
        },
        "false",
      ],
      ["nothing held", () => useAppStore.getState().setImportLeavingHome(false), "true"],
    ];
    for (const [phase, change, expected] of phases) {
      act(change);
      expect(drifting(), phase).toBe(expected);
    }
    act(() => useAppStore.getState().setImportLeavingHome(true));
    unmount();
    expect(useAppStore.getState().importLeavingHome).toBe(false);
  });

  it("offers the project of a last run that was not quit, and opening it goes to its first page", async () => {
    const acceptReopenOffer = vi.fn(async () => {
      useAppStore.setState({ project: newProject("p", "skin", 0), reopenOffer: null });
      useStepsStore.getState().setSidebarSteps("skin");
      return true;
    });
    useAppStore.setState({ reopenOffer: { uuid: "p", name: "Knights of Dawn" }, acceptReopenOffer });
    render(
      <ModalProvider>
        <PackTypeSelection />
      </ModalProvider>,
    );
    expect(
      screen.getByText("Your project “Knights of Dawn” was open. Open it again as it was last saved?"),
    ).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Open it again" }));
    });
    expect(acceptReopenOffer).toHaveBeenCalledTimes(1);
    expect(router.push).toHaveBeenCalledWith("/project/art/");
    expect(screen.queryByRole("region", { name: "Vellumark was not closed the last time" })).toBeNull();
  });

  it("lets the creator decline the offer, which leaves the start page as it was", async () => {
    useAppStore.setState({ reopenOffer: { uuid: "p", name: "" } });
    render(
      <ModalProvider>
        <PackTypeSelection />
      </ModalProvider>,
    );
    expect(screen.getByText("A project was open. Open it again as it was last saved?")).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole("button", { name: "Not now" })));
    expect(screen.queryByRole("region", { name: "Vellumark was not closed the last time" })).toBeNull();
    expect(useAppStore.getState().project).toBeNull();
  });
});
