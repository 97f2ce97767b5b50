"use client";

// A combo box for a version: its own text, a filtered list of the known versions, and a warning.
import { TriangleAlert } from "lucide-react";
import { memo, useEffect, useId, useRef, useState } from "react";
import { parseVersion, versionMessage } from "@/lib/packs/forms";
import { useAppStore } from "@/stores/appStore";

export interface SelectInputProps {
  choices: readonly string[];
  value: string;
  onChange: (text: string) => void;
  disabled?: boolean;
  danger?: boolean;
  versionInput?: boolean;
  id?: string;
  name?: string;
}

const VERSION_CHARACTERS = /^[0-9.]*$/;
const CLOSE_DELAY_MS = 200;

// Drawn again only when its props change: not for a key typed into another field of the form.
export const SelectInput = memo(function SelectInput({
  choices,
  value,
  onChange,
  disabled = false,
  danger = false,
  versionInput = false,
  id,
  name,
}: SelectInputProps) {
  const t = useAppStore((state) => state.t);
  const listId = useId();
  const [text, setText] = useState(value);
  const [offered, setOffered] = useState<readonly string[]>(choices);
  const [open, setOpen] = useState(false);
  const closing = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => setText(value), [value]);
  // The known versions can arrive after the field is shown.
  const choiceKey = choices.join("\n");
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => setOffered(choices), [choiceKey]);
  useEffect(
    () => () => {
      if (closing.current) clearTimeout(closing.current);
    },
    [],
  );

  const take = (next: string) => {
    setText(next);
    onChange(next);
  };

  const typed = (next: string) => {
    if (versionInput && !VERSION_CHARACTERS.test(next)) return;
    take(next);
    const wanted = next.toLowerCase();
    setOffered(choices.filter((choice) => choice.toLowerCase().includes(wanted)));
    setOpen(true);
  };

  // A typed text the project could not take is flagged at once, whatever the stored version says.
  const refused = versionInput && text !== value && parseVersion(text) === null;
  const warned = danger || refused;
  const message = versionInput && warned ? versionMessage(text, choices) : null;

  return (
    <div className={`select-input${warned ? " is-danger" : ""}`}>
      <div className="select-input__field">
        <input
          id={id}
          name={name}
          type="text"
          role="combobox"
          aria-expanded={open}
          aria-controls={listId}
          aria-invalid={warned}
          autoComplete="off"
          value={text}
          disabled={disabled}
          onChange={(event) => typed(event.target.value)}
          onFocus={() => {
            if (closing.current) clearTimeout(closing.current);
            setOpen(true);
          }}
          onBlur={() => {
            closing.current = setTimeout(() => setOpen(false), CLOSE_DELAY_MS);
          }}
        />
        {warned && <TriangleAlert className="select-input__warning" size={18} aria-hidden />}
      </div>
      {open && !disabled && offered.length > 0 && (
        <ul className="select-input__list" id={listId} role="listbox">
          {offered.map((choice) => (
            <li
              key={choice}
              role="option"
              aria-selected={choice === text}
              onMouseDown={(event) => {
                event.preventDefault();
                take(choice);
                setOpen(false);
              }}
            >
              {choice}
            </li>
          ))}
        </ul>
      )}
      {message && (
        <p className="field-error" role="alert">
          {t(message)}
        </p>
      )}
    </div>
  );
});
