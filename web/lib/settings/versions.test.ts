import { describe, expect, it } from "vitest";
import { toVersionChoices } from "./versions";

const texts = (versions: Parameters<typeof toVersionChoices>[0], stable?: string) =>
  toVersionChoices(versions, stable).map((choice) => choice.value);

describe("version choices", () => {
  it.each([
    ["nothing", undefined, undefined, []],
    ["an empty list", [], "1.0.0", []],
    ["versions above the stable one", ["1.21.50.7", "1.21.50", "1.22.0"], "1.21.60", ["1.21.50"]],
    ["four-part versions cut to three", ["1.20.80.5", "1.21.0.3"], undefined, ["1.21.0", "1.20.80"]],
    ["parts read from their leading digits", ["1.21b.4x", "beta", "1..2", "v1.2"], undefined, ["2", "1.21.4", "1.2"]],
    ["numeric, not textual, order", ["1.9.0", "1.10.0", "1.2"], undefined, ["1.10.0", "1.9.0", "1.2"]],
    [
      "a missing number counting as 0 against the stable one",
      ["1.21", "1.21.0.1", "1.21.1"],
      "1.21",
      ["1.21", "1.21.0"],
    ],
  ])("%s", (_name, versions, stable, expected) => {
    expect(texts(versions as string[] | undefined, stable)).toEqual(expected);
  });

  it("gives value and label the same text and reads stored choices", () => {
    expect(toVersionChoices([{ value: "1.21.50", label: "old label" }, "1.21.50"])).toEqual([
      { value: "1.21.50", label: "1.21.50" },
    ]);
  });
});
