"use client";

import { X } from "lucide-react";
import { useState, type KeyboardEvent } from "react";

/** Pasted author lists are split at separators and trimmed to letters and digits at both ends. */
export function splitPastedTags(text: string): string[] {
  return text
    .split(/[\n\r\t#?=&,./-]+/)
    .map((piece) => piece.replace(/^[^A-Za-z0-9]+|[^A-Za-z0-9]+$/g, ""))
    .filter((piece) => piece !== "");
}

export function TagList({
  tags,
  onChange,
  label,
}: {
  tags: string[];
  onChange: (tags: string[]) => void;
  label: string;
}) {
  const [text, setText] = useState("");
  const [selected, setSelected] = useState<number | null>(null);
  const add = (pieces: string[]) => {
    const next = [...tags];
    for (const piece of pieces) if (!next.includes(piece)) next.push(piece);
    if (next.length !== tags.length) onChange(next);
  };
  const removeAt = (index: number) => {
    onChange(tags.filter((_, at) => at !== index));
    setSelected(null);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const field = event.currentTarget;
    if (event.key === "Enter") {
      event.preventDefault();
      if (text.trim() !== "") add([text]);
      setText("");
    } else if (event.key === "Backspace" || event.key === "Delete") {
      if (selected !== null) {
        event.preventDefault();
        removeAt(selected);
      } else if (tags.length > 0 && field.selectionStart === 0 && (text === "" || field.selectionEnd === text.length)) {
        event.preventDefault();
        removeAt(tags.length - 1);
      }
    } else if (event.key === "ArrowLeft" && tags.length > 0 && field.selectionStart === 0) {
      setSelected((at) => (at === null ? tags.length - 1 : Math.max(0, at - 1)));
    } else if (event.key === "ArrowRight" && selected !== null) {
      setSelected((at) => (at !== null && at < tags.length - 1 ? at + 1 : null));
    } else if (event.key === "Escape") {
      setSelected((at) => (at === null && tags.length > 0 ? tags.length - 1 : null));
    }
  };
  return (
    <div className="tag-list">
      {tags.map((tag, index) => (
        <span key={tag} className={index === selected ? "tag is-selected" : "tag"}>
          {tag}
          <button type="button" aria-label={`remove ${tag}`} onClick={() => removeAt(index)}>
            <X size={12} />
          </button>
        </span>
      ))}
      <input
        aria-label={label}
        // Escape belongs to the field while it has a tag to select or a selection to clear; the
        // dialog around it reads this mark before it would close on Escape.
        data-owns-escape={tags.length > 0 || selected !== null ? "" : undefined}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
        onPaste={(event) => {
          event.preventDefault();
          add(splitPastedTags(event.clipboardData.getData("text")));
        }}
      />
    </div>
  );
}
