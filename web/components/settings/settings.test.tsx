import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DaysControl } from "./DaysControl";
import { splitPastedTags, TagList } from "./TagList";

afterEach(cleanup);

describe("days control", () => {
  it("sets 0 for Custom, and a typed number only once it is confirmed by leaving the field or Enter", () => {
    const onChange = vi.fn();
    const { rerender } = render(<DaysControl label="days" value={5} onChange={onChange} />);
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "custom" } });
    expect(onChange.mock.calls).toEqual([[0]]);
    rerender(<DaysControl label="days" value={0} onChange={onChange} />);
    const field = screen.getByRole("spinbutton") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "2" } });
    fireEvent.change(field, { target: { value: "25" } });
    // Half typed: nothing applied, and the field stays although "2" is no preset.
    expect(onChange.mock.calls).toEqual([[0]]);
    expect(screen.getByRole("spinbutton")).toBe(field);
    fireEvent.blur(field);
    expect(onChange.mock.calls).toEqual([[0], [25]]);
    rerender(<DaysControl label="days" value={25} onChange={onChange} />);
    fireEvent.change(field, { target: { value: "10" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange.mock.calls).toEqual([[0], [25], [10]]);
  });

  it.each([
    ["", "an empty field"],
    ["0", "zero"],
    ["-3", "a negative number"],
    ["x", "no number"],
  ])("applies nothing for %j (%s) and shows the value in force again", (typed) => {
    const onChange = vi.fn();
    render(<DaysControl label="days" value={10} onChange={onChange} />);
    const field = screen.getByRole("spinbutton") as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(onChange).not.toHaveBeenCalled();
    expect(field.value).toBe("10");
  });

  it("shows a stored value outside the five choices as Custom", () => {
    render(<DaysControl label="days" value={10} onChange={() => undefined} />);
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe("custom");
    expect((screen.getByRole("spinbutton") as HTMLInputElement).value).toBe("10");
  });
});

describe("author tags", () => {
  it("splits pasted text at the separators and trims each piece to letters and digits", () => {
    expect(splitPastedTags("Ann, Bob\n#Cy?d=e&f.g/h-i\t  (Jo)  ")).toEqual([
      "Ann",
      "Bob",
      "Cy",
      "d",
      "e",
      "f",
      "g",
      "h",
      "i",
      "Jo",
    ]);
  });

  it("adds a typed tag once, and removes the last tag with Backspace in an empty field", () => {
    const onChange = vi.fn();
    const { rerender } = render(<TagList tags={["Ann"]} onChange={onChange} label="authors" />);
    const field = screen.getByRole("textbox");
    fireEvent.change(field, { target: { value: "Ann" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "Bob" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange).toHaveBeenLastCalledWith(["Ann", "Bob"]);
    rerender(<TagList tags={["Ann", "Bob"]} onChange={onChange} label="authors" />);
    fireEvent.keyDown(field, { key: "Backspace" });
    expect(onChange).toHaveBeenLastCalledWith(["Ann"]);
  });
});
