import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newProject } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";
import { useModals, type ModalRegistry } from "../modalContext";
import { ModalProvider } from "../ModalProvider";
import { Modal } from "./Modal";
import { zoomOrigin } from "./ImageModal";
import { fakeNotify } from "@/stores/testStore";

const initial = useAppStore.getState();
let registry: ModalRegistry;
function Probe() {
  registry = useModals();
  return null;
}
function renderRegistry() {
  render(
    <ModalProvider>
      <Probe />
    </ModalProvider>,
  );
}
const notify = fakeNotify;
function deferred() {
  let resolve!: (value: boolean) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<boolean>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
const pressOutside = () => {
  const overlay = document.querySelector(".modal-overlay") ?? document.body;
  fireEvent.pointerDown(overlay, { button: 0 });
  fireEvent.click(overlay);
};

beforeEach(async () => {
  useAppStore.setState({ ...initial, notify: notify() }, true);
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
});
afterEach(cleanup);

describe("the dialog frame", () => {
  it.each([
    ["Escape closes a dialog that allows it", true, escape, 1],
    ["a press outside closes a dialog that allows it", true, pressOutside, 1],
    ["Escape is ignored when closing from outside is off", false, escape, 0],
    ["a press outside is ignored when closing from outside is off", false, pressOutside, 0],
  ] as const)("%s", async (_name, closeOnClickOutside, request, closes) => {
    const onClose = vi.fn();
    render(
      <Modal isOpen onClose={onClose} title="Heading" closeOnClickOutside={closeOnClickOutside}>
        <button type="button">inside</button>
      </Modal>,
    );
    // The kit starts listening for outside presses one tick after the dialog opens.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    await act(async () => request());
    expect(onClose).toHaveBeenCalledTimes(closes);
    press("Close");
    expect(onClose).toHaveBeenCalledTimes(closes + 1);
  });

  it("hides its heading for a blank title and shows nothing while closed", () => {
    const { rerender } = render(
      <Modal isOpen title=" " showCloseButton={false} onClose={() => undefined}>
        body
      </Modal>,
    );
    expect(screen.getByRole("dialog").textContent).toContain("body");
    expect(screen.queryByRole("button")).toBeNull();
    expect(document.querySelector(".modal-frame__title")).toBeNull();
    rerender(
      <Modal isOpen={false} title="Heading" onClose={() => undefined}>
        body
      </Modal>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("the confirmation dialog", () => {
  it.each([
    ["the confirm button runs only the confirm action", () => press("Download"), [1, 0]],
    ["the cancel button runs only the cancel action", () => press("Cancel"), [0, 1]],
    ["Escape runs neither action", escape, [0, 0]],
    ["the close button runs neither action", () => press("Close"), [0, 0]],
  ] as const)("%s and closes the dialog", (_name, answer, [confirms, cancels]) => {
    renderRegistry();
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    act(() =>
      registry.openConfirmModal({
        title: "updates.foundANewUpdate",
        description: "updates.updateAvailableMessage",
        confirmText: "updates.downloadNewVersion",
        closeText: "bw.cancel",
        onConfirm,
        onCancel,
      }),
    );
    expect(screen.getByRole("heading", { name: "Found a new update!" })).toBeTruthy();
    answer();
    expect([onConfirm.mock.calls.length, onCancel.mock.calls.length]).toEqual([confirms, cancels]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(registry.isConfirmModalOpen).toBe(false);
  });

  it("never carries an earlier opening's actions or texts into a new one", () => {
    renderRegistry();
    const earlier = vi.fn();
    act(() =>
      registry.openConfirmModal({
        title: "updates.foundANewUpdate",
        confirmText: "updates.downloadNewVersion",
        onConfirm: earlier,
      }),
    );
    press("Cancel");
    act(() => registry.openConfirmModal({ confirmText: "bw.yes" }));
    expect(screen.getByRole("heading", { name: "Are you sure?" })).toBeTruthy();
    press("Yes");
    expect(earlier).not.toHaveBeenCalled();
  });
});

describe("the save-before-discarding dialog", () => {
  function openWithProject(project = true) {
    const run = deferred();
    const packageProject = vi.fn(() => run.promise);
    useAppStore.setState({ packageProject, project: project ? newProject("p", "skin", 0) : null });
    const discard = vi.fn();
    renderRegistry();
    act(() => registry.openDeleteProjectModal(discard));
    return { run, packageProject, discard };
  }

  it("starts one packaging run however often Save is pressed, and stays open", () => {
    const { packageProject, discard } = openWithProject();
    press("Save");
    press("Save");
    expect(packageProject.mock.calls).toEqual([[true]]);
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(discard).not.toHaveBeenCalled();
  });

  it("starts a new run on Save once the last one has ended", async () => {
    const { run, packageProject } = openWithProject();
    press("Save");
    await act(async () => run.resolve(true));
    const second = deferred();
    packageProject.mockImplementation(() => second.promise);
    press("Save");
    expect(packageProject.mock.calls).toEqual([[true], [true]]);
    await act(async () => second.resolve(false));
    packageProject.mockImplementation(() => Promise.resolve(true));
    press("Save");
    expect(packageProject).toHaveBeenCalledTimes(3);
  });

  it("does nothing on Save without an open project", () => {
    const { packageProject } = openWithProject(false);
    press("Save");
    expect(packageProject).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it.each([
    ["succeeds", (run: ReturnType<typeof deferred>) => run.resolve(true)],
    ["fails", (run: ReturnType<typeof deferred>) => run.reject(new Error("disk full"))],
  ] as const)("Continue waits for a running save that %s, then discards once and closes", async (_name, settle) => {
    const { run, discard } = openWithProject();
    press("Save");
    press("Continue");
    press("Continue");
    await act(async () => undefined);
    expect(discard).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
    await act(async () => settle(run));
    expect(discard).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("Continue also waits for a packaging run started elsewhere, before its output file is chosen and after a failed file", async () => {
    const { discard } = openWithProject();
    const settled = deferred();
    // The flag `packaging` is down before the save dialog is answered and again after a failed file.
    act(() =>
      useAppStore.setState({
        packaging: false,
        packagingRunning: true,
        whenPackagingSettled: () => settled.promise.then(() => undefined),
      }),
    );
    expect(screen.getByRole("button", { name: "Save" }).hasAttribute("disabled")).toBe(true);
    press("Continue");
    await act(async () => undefined);
    expect(discard).not.toHaveBeenCalled();
    await act(async () => settled.resolve(true));
    expect(discard).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes without discarding on Escape or its close button", () => {
    const { discard } = openWithProject();
    escape();
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => registry.openDeleteProjectModal(discard));
    press("Close");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(discard).not.toHaveBeenCalled();
  });
});

describe("the image preview", () => {
  const images = ["a.png", "b.png", "c.png", "d.png", "e.png"];
  const shown = () => document.querySelector(".image-preview__area img")?.getAttribute("src");
  const current = () => screen.getByRole("button", { pressed: true }).textContent;

  it.each([
    [
      "Right three times from the third ends on the fifth",
      "c.png",
      ["ArrowRight", "ArrowRight", "ArrowRight"],
      "e.png",
      "5",
    ],
    ["Left from the first stays on the first", "a.png", ["ArrowLeft"], "a.png", "1"],
    ["Left then Right returns to where it began", "b.png", ["ArrowLeft", "ArrowRight"], "b.png", "2"],
    ["an address outside the list is shown with the first button marked", "z.png", [], "z.png", "1"],
    ["moving on from an address outside the list shows the list", "z.png", ["ArrowRight"], "b.png", "2"],
  ])("%s", (_name, opened, keys, image, button) => {
    renderRegistry();
    act(() => registry.openImageModal(opened, images));
    for (const key of keys) fireEvent.keyDown(window, { key });
    expect(shown()).toBe(image);
    expect(current()).toBe(button);
  });

  it("unzooms on a numbered button and starts afresh at every opening", () => {
    renderRegistry();
    act(() => registry.openImageModal("a.png", images));
    const image = () => document.querySelector(".image-preview__area img") as HTMLElement;
    fireEvent.click(image());
    expect(image().className).toBe("is-zoomed");
    press("4");
    expect([shown(), image().className]).toEqual(["d.png", ""]);
    fireEvent.click(image());
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => registry.openImageModal("b.png", images));
    expect([shown(), image().className, current()]).toEqual(["b.png", "", "2"]);
  });

  it("shows a single image without numbered buttons", () => {
    renderRegistry();
    act(() => registry.openImageModal("only.png"));
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(shown()).toBe("only.png");
    expect(screen.queryByRole("button", { name: "1" })).toBeNull();
  });

  it.each([
    ["the centre", { x: 150, y: 75 }, { x: 50, y: 50 }],
    ["the bottom edge stops the vertical origin at 80", { x: 100, y: 150 }, { x: 0, y: 80 }],
    ["beyond the right edge stops at 100", { x: 400, y: 0 }, { x: 100, y: 0 }],
  ])("the zoom origin at %s", (_name, pointer, origin) => {
    const origin_ = zoomOrigin(pointer, { left: 100, top: 0, width: 100, height: 150 });
    expect(origin_).toEqual(origin);
  });
});
