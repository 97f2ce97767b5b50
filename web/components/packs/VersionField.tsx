"use client";

// A one-line version field that keeps the text as typed and hands on only versions that parse.
import { memo, useEffect, useState } from "react";
import { parseVersion } from "@/lib/packs/forms";
import type { Version } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";

export interface VersionFieldProps {
  id: string;
  name: string;
  /** The stored version in dotted form. */
  value: string;
  disabled: boolean;
  onVersion: (version: Version, text: string) => void;
}

// Drawn again only when its props change: not for a key typed into the name beside it.
export const VersionField = memo(function VersionField({ id, name, value, disabled, onVersion }: VersionFieldProps) {
  const t = useAppStore((state) => state.t);
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  const invalid = !disabled && parseVersion(text) === null && !(text === "" && value === "");
  return (
    <>
      <input
        id={id}
        name={name}
        type="text"
        value={text}
        disabled={disabled}
        aria-invalid={invalid}
        onChange={(event) => {
          const next = event.target.value;
          setText(next);
          const version = parseVersion(next);
          if (version) onVersion(version, next);
        }}
      />
      {invalid && (
        <p className="field-error" role="alert">
          {t("pack.errors.invalidVersion")}
        </p>
      )}
    </>
  );
});
