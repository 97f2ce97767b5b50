import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DaysControl } from "./DaysControl";
import { splitPastedTags, TagList } from "./TagList";

afterEach(cleanup);

describe("days control", () => {
  it("sets 0 for Custom and every number typed after", () => {
    const onChange = vi.fn();
    const { rerender } = render(<DaysControl label="days" value={5} onChange={onChange} />);
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "custom" } });
    expect(onChange).toHaveBeenLastCalledWith(0);
    rerender(<DaysControl label="days" value={0} onChange={onChange} />);
    const field = screen.getByRole("spinbutton");
    fireEvent.change(field, { target: { value: "1" } });
    fireEvent.change(field, { target: { value: "10" } });
    expect(onChange.mock.calls.slice(1)).toEqual([[1], [10]]);
  });

  it("shows a stored value outside the five choices as Custom", () => {
    render(<DaysControl label="days" value={10} onChange={() => undefined} />);
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe("custom");
    expect((screen.getByRole("spinbutton") as HTMLInputElement).value).toBe("10");
  });
});

describe("author tags", () => {
  it("splits pasted text at the separators and trims each piece to letters and digits", () => {
    expect(splitPastedTags("Ann, Bob\n#Cy?d=e&f.g/h-i\t  (Jo)  ")).toEqual(["Ann", "Bob", "Cy", "d", "e", "f", "g", "h", "i", "Jo"]);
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
