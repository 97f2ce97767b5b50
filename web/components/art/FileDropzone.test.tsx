import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "@/stores/appStore";
import { acceptAttribute, acceptDroppedFiles } from "@/lib/art/dropFiles";
import { FileDropzone } from "./FileDropzone";
import { fakeNotify } from "@/stores/testStore";

const FORMATS = ["png", "jpg", "jpeg", "psd"];
const file = (name: string, type: string) => new File([new Uint8Array([1])], name, { type });
const asJpeg = async (psd: File) => {
  if (psd.size === 0) throw new Error("Failed to create canvas from PSD file.");
  return new File([new Uint8Array([0xff, 0xd8])], psd.name.replace(/\.psd$/i, ".jpg"), { type: "image/jpeg" });
};

describe("which dropped files are taken", () => {
  it.each<[string, File[], string[], number]>([
    ["an upper-case extension with its real type", [file("art.PNG", "image/png")], ["art.PNG"], 0],
    ["a .png the web view reports as JPEG is dropped", [file("art.png", "image/jpeg")], [], 0],
    ["a file without an extension is dropped", [file("art", "image/png")], [], 0],
    [
      "a .jpeg and a .jpg of type JPEG",
      [file("a.jpeg", "image/jpeg"), file("b.jpg", "image/jpeg")],
      ["a.jpeg", "b.jpg"],
      0,
    ],
    ["a GIF is dropped", [file("a.gif", "image/gif")], [], 0],
    ["a layered file becomes a JPEG named after it", [file("Picture.PSD", "")], ["Picture.jpg"], 0],
    [
      "a layered file without a composite is counted, the rest keep their order",
      [file("b.png", "image/png"), new File([], "x.psd"), file("a.png", "image/png")],
      ["b.png", "a.png"],
      1,
    ],
  ])("%s", async (_name, files, names, psdFailures) => {
    const result = await acceptDroppedFiles(files, FORMATS, asJpeg);
    expect([result.accepted.map((taken) => taken.name), result.psdFailures]).toEqual([names, psdFailures]);
  });

  it("the converted layered file is a JPEG", async () => {
    const { accepted } = await acceptDroppedFiles([file("p.psd", "")], FORMATS, asJpeg);
    expect(accepted[0]!.type).toBe("image/jpeg");
  });

  it("the dialog offers every format and PSD", () => {
    expect(acceptAttribute(["png", "jpg"])).toBe(".png,.jpg,.psd");
  });
});

describe("the drop zone", () => {
  const notify = fakeNotify();
  beforeEach(async () => {
    notify.error.mockClear();
    useAppStore.setState({ notify });
    await act(async () => {
      await useAppStore.getState().changeLanguage("en", false);
    });
  });
  afterEach(cleanup);

  const drop = async (target: Element, files: File[]) => {
    await act(async () => {
      fireEvent.drop(target, { dataTransfer: { files, types: ["Files"] } });
    });
  };

  it("hands the accepted files over once, and says which formats it takes when none is", async () => {
    const onUploadAction = vi.fn();
    render(
      <FileDropzone id="zone" formats={["png", "jpg", "jpeg", "psd"]} onUploadAction={onUploadAction} label="zone" />,
    );
    const zone = screen.getByRole("button", { name: "zone" });
    await drop(zone, [file("a.png", "image/png"), file("b.gif", "image/gif"), file("c.jpg", "image/jpeg")]);
    expect(onUploadAction).toHaveBeenCalledTimes(1);
    expect(onUploadAction.mock.calls[0]![0].map((taken: File) => taken.name)).toEqual(["a.png", "c.jpg"]);
    await drop(zone, [file("b.gif", "image/gif")]);
    expect(onUploadAction).toHaveBeenCalledTimes(1);
    expect(notify.error).toHaveBeenCalledWith("Only following file formats are acceptable: png, jpg, jpeg, psd");
  });

  it("a layered file that cannot be read gets its toast, then the format toast", async () => {
    render(<FileDropzone id="zone" formats={FORMATS} onUploadAction={vi.fn()} label="zone" />);
    await drop(screen.getByRole("button", { name: "zone" }), [new File([new Uint8Array([1, 2, 3])], "broken.psd")]);
    await waitFor(() => expect(notify.error).toHaveBeenCalledTimes(2));
    expect(notify.error.mock.calls.map((call) => call[0])).toEqual([
      "Error while importing PSD file",
      "Only following file formats are acceptable: png, jpg, jpeg, psd",
    ]);
  });

  it("shows its overlay while files are dragged over it", () => {
    render(<FileDropzone id="zone" formats={FORMATS} onUploadAction={vi.fn()} label="zone" />);
    const zone = screen.getByRole("button", { name: "zone" });
    fireEvent.dragEnter(zone, { dataTransfer: { types: ["Files"], files: [] } });
    expect(zone.className).toContain("is-over");
    fireEvent.dragLeave(zone.querySelector(".file-dropzone__overlay")!);
    expect(zone.className).not.toContain("is-over");
  });

  it("while a zone is on screen a file dropped beside it is not opened by the window", () => {
    const outside = () => {
      const event = new Event("drop", { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const { unmount } = render(<FileDropzone id="zone" formats={FORMATS} onUploadAction={vi.fn()} />);
    expect(outside()).toBe(true);
    unmount();
    expect(outside()).toBe(false);
  });

  it("a click opens the file dialog of its field, found by the zone's id", () => {
    render(<FileDropzone id="key-art-input" formats={FORMATS} onUploadAction={vi.fn()} label="zone" />);
    const field = document.getElementById("key-art-input") as HTMLInputElement;
    const opened = vi.spyOn(field, "click");
    fireEvent.click(screen.getByRole("button", { name: "zone" }));
    expect([opened.mock.calls.length, field.type, field.multiple, field.accept]).toEqual([
      1,
      "file",
      true,
      ".png,.jpg,.jpeg,.psd",
    ]);
  });
});
