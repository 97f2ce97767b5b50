import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newProject } from "@/lib/project/model";
import { changelogEntriesOf } from "@/lib/settings/changelog";
import { useAppStore } from "@/stores/appStore";
import { ModalProvider } from "./ModalProvider";
import { SettingsModal } from "./SettingsModal";
import { fakeNotify } from "@/stores/testStore";

const router = vi.hoisted(() => ({ replace: vi.fn(), push: vi.fn() }));
vi.mock("next/navigation", () => ({ useRouter: () => router, usePathname: () => "/" }));

const initial = useAppStore.getState();
beforeEach(async () => {
  useAppStore.setState(initial, true);
  router.replace.mockReset();
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
});
afterEach(cleanup);

// The first render loads the dialog, the markdown renderer and its plugins; on a busy machine
// that alone can take longer than the default time limit.
describe("Settings dialog", { timeout: 20_000 }, () => {
  it("opens on GENERAL and shows the project, its identifiers and the changelog", () => {
    useAppStore.setState({
      sessionUUID: "abcd1234-0000",
      project: newProject("feed0001-2222-4333-8444-555555555555", "skin", 0),
      changelogs: [
        { name: "Old", tag_name: "v0.1.0", published_at: "2023-05-20T00:00:29Z", body: "hidden" },
        {
          name: "Release",
          tag_name: "v1.0.8",
          published_at: "2024-01-01T00:00:00Z",
          body: "**bold** <b>raw</b> [link](https://x.test) ![pic](https://x.test/p.png) :rocket:",
        },
      ],
    });
    render(
      <ModalProvider>
        <SettingsModal onClose={() => undefined} />
      </ModalProvider>,
    );
    expect(screen.getByText("Language & Layout")).toBeTruthy();
    expect(screen.getByText(/Session Id: abcd1234/)).toBeTruthy();
    expect(screen.getByText(/Project Id: feed0001/)).toBeTruthy();

    fireEvent.click(screen.getByRole("tab", { name: "Project" }));
    expect(screen.getByText("Number of Skins")).toBeTruthy();
    expect(screen.getAllByText("Not Available").length).toBeGreaterThan(0);

    fireEvent.click(screen.getByRole("tab", { name: "Changelog" }));
    expect(screen.queryByText("Old")).toBeNull();
    const card = screen.getByText("Release").closest("article")!;
    expect(card.querySelector("strong")?.textContent).toBe("bold");
    expect(card.querySelector("b, a, img")).toBeNull();
    expect(card.textContent).toContain("link");
    expect(card.textContent).toContain("pic");
    expect(card.textContent).toContain("🚀");
  });

  it("shows a release whose tag and notes the service sent as null", () => {
    useAppStore.setState({
      changelogs: changelogEntriesOf([
        { name: "Quiet release", tag_name: null, published_at: "2024-01-01T00:00:00Z", body: null },
      ]),
    });
    render(
      <ModalProvider>
        <SettingsModal onClose={() => undefined} />
      </ModalProvider>,
    );
    fireEvent.click(screen.getByRole("tab", { name: "Changelog" }));
    const card = screen.getByText("Quiet release").closest("article")!;
    expect(card.querySelector(".badge")?.textContent).toBe("");
  });

  it.each([
    ["selects the last tag", ["Ann", "Bob"], 1, "Bob", false],
    ["then clears the selection", ["Ann", "Bob"], 2, null, false],
    ["with no tag to select, closes the dialog", [], 1, null, true],
  ])("Escape in the authors field %s", (_name, authors, presses, selected, closed) => {
    useAppStore.setState({ projectMetadataAuthors: authors });
    const onClose = vi.fn();
    render(
      <ModalProvider>
        <SettingsModal onClose={onClose} />
      </ModalProvider>,
    );
    fireEvent.click(screen.getByRole("tab", { name: "Project" }));
    const field = screen.getByRole("textbox", { name: "Project Authors" });
    field.focus();
    for (let press = 0; press < presses; press += 1) fireEvent.keyDown(field, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(closed ? 1 : 0);
    const marked = document.querySelector(".tag.is-selected");
    expect(marked?.textContent ?? null).toBe(selected);
  });

  it("applies a number typed into the custom-days field when Escape closes the dialog from it", () => {
    const changeDeleteProjectEveryTime = vi.fn();
    useAppStore.setState({ deleteProjectEveryTime: 10, changeDeleteProjectEveryTime });
    const onClose = vi.fn();
    render(
      <ModalProvider>
        <SettingsModal onClose={onClose} />
      </ModalProvider>,
    );
    const field = screen.getByRole("spinbutton", { name: "Custom" });
    field.focus();
    fireEvent.change(field, { target: { value: "12" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(changeDeleteProjectEveryTime).toHaveBeenCalledWith(12);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("Reset Project on a project of type none says Missing Project at once, offering no save", async () => {
    const notify = fakeNotify();
    useAppStore.setState({ notify, project: { ...newProject("p", "skin", 0), packType: "none" } });
    render(
      <ModalProvider>
        <SettingsModal onClose={vi.fn()} />
      </ModalProvider>,
    );
    fireEvent.click(screen.getByRole("tab", { name: "Project" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset Project" }));
    expect(notify.error).toHaveBeenCalledWith("Missing Project");
    expect(screen.queryByText(/Would you like to save the unfinished project/)).toBeNull();
    expect(useAppStore.getState().project).not.toBeNull();
  });

  it.each([["a skin project is reset and the dialog sends the user home", "skin", null, true]] as const)(
    "Reset Project asks first, then: %s",
    async (_name, packType, error, reset) => {
      const notify = fakeNotify();
      useAppStore.setState({ notify, project: { ...newProject("p", "skin", 0), packType } });
      const onClose = vi.fn();
      render(
        <ModalProvider>
          <SettingsModal onClose={onClose} />
        </ModalProvider>,
      );
      fireEvent.click(screen.getByRole("tab", { name: "Project" }));
      fireEvent.click(screen.getByRole("button", { name: "Reset Project" }));
      expect(screen.getByText(/Would you like to save the unfinished project/)).toBeTruthy();
      expect(useAppStore.getState().project).not.toBeNull();
      await act(async () => {
        fireEvent.click(screen.getByRole("button", { name: "Continue" }));
      });
      expect(useAppStore.getState().project === null).toBe(reset);
      expect(onClose).toHaveBeenCalledTimes(reset ? 1 : 0);
      expect(router.replace.mock.calls).toEqual(reset ? [["/"]] : []);
      if (error) expect(notify.error).toHaveBeenCalledWith(error);
      else expect(notify.success).toHaveBeenCalledWith("Project Reset");
    },
  );
});
