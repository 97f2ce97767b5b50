// A key typed into a pack's name draws its form again; the form's other fields must get the same
// props as before, or each key would draw them all again (the version boxes, the icon slot).
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ModalProvider } from "@/components/ModalProvider";
import { useAppStore } from "@/stores/appStore";
import { AddonPage } from "./AddonPage";
import { addonProject } from "./testPacks";

const drawn = vi.hoisted(() => {
  const props: { field: string; props: Record<string, unknown> }[] = [];
  const recording = (field: string) => (given: Record<string, unknown>) => {
    props.push({ field, props: given });
    return null;
  };
  return { props, recording };
});
vi.mock("./SelectInput", () => ({ SelectInput: drawn.recording("SelectInput") }));
vi.mock("./VersionField", () => ({ VersionField: drawn.recording("VersionField") }));
vi.mock("./TextArea", () => ({ TextArea: drawn.recording("TextArea") }));
vi.mock("./PackIconSlot", () => ({ PackIconSlot: drawn.recording("PackIconSlot") }));
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: vi.fn() }), usePathname: () => "/" }));

const initial = useAppStore.getState();

beforeEach(async () => {
  useAppStore.setState(initial, true);
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
  useAppStore.setState({
    minecraftVersions: ["1.21.50", "1.21.40"].map((value) => ({ value, label: value })),
    project: addonProject(),
    saveAllData: vi.fn(async () => undefined),
  });
  drawn.props.length = 0;
});
afterEach(cleanup);

/** The props each field of the behavior pack's form was last drawn with. */
const lastDrawn = () => {
  const mine = drawn.props.filter(
    ({ props }) => String(props.id ?? "").startsWith("ADDON-behaviorPack") || props.slot === "behaviorPackIcon",
  );
  return new Map(mine.map(({ field, props }) => [`${field} ${String(props.name ?? props.slot)}`, props]));
};

describe("a key typed into a pack's name", () => {
  it("hands the form's other fields the same props, handlers included", async () => {
    render(
      <ModalProvider>
        <AddonPage />
      </ModalProvider>,
    );
    const before = lastDrawn();
    expect([...before.keys()].sort()).toEqual([
      "PackIconSlot behaviorPackIcon",
      "SelectInput minEngineVersion",
      "TextArea packDescription",
      "VersionField version",
    ]);
    const name = document.querySelector<HTMLInputElement>('[data-form="ADDON-behaviorPack"] [name="packName"]')!;
    const drawingsBefore = drawn.props.length;
    await act(async () => {
      fireEvent.change(name, { target: { value: "Mobs BPx" } });
    });
    expect(useAppStore.getState().project?.addonPack?.behaviorPack.texts[0]?.packName).toBe("Mobs BPx");
    // The form was drawn again: the test would prove nothing otherwise.
    expect(drawn.props.length).toBeGreaterThan(drawingsBefore);
    const after = lastDrawn();
    for (const [field, props] of before) {
      const now = after.get(field)!;
      for (const key of new Set([...Object.keys(props), ...Object.keys(now)]))
        expect(Object.is(now[key], props[key]), `${field}: ${key}`).toBe(true);
    }
  });
});
