"use client";

import { useEffect, useState } from "react";
import { useAppStore } from "@/stores/appStore";

const CHOICES = [1, 3, 7, 14, 30];

export function DaysControl({
  label,
  value,
  onChange,
}: {
  label: string;
  value: number | undefined;
  onChange: (days: number) => void;
}) {
  const t = useAppStore((state) => state.t);
  const custom = value === undefined || !CHOICES.includes(value);
  // What is typed stays in the field until it is confirmed (the field left, or Enter): every
  // applied value starts a clean-up of old projects, which a half-typed number must not.
  const shown = value !== undefined && value > 0 ? String(value) : "";
  const [draft, setDraft] = useState(shown);
  useEffect(() => setDraft(shown), [shown]);
  const confirm = () => {
    const days = Number.parseFloat(draft);
    if (Number.isNaN(days) || days <= 0) {
      setDraft(shown);
      return;
    }
    if (days !== value) onChange(days);
  };
  return (
    <div className="settings__row">
      <span>{label}</span>
      <div>
        <select
          aria-label={label}
          value={custom ? "custom" : String(value)}
          onChange={(event) => onChange(event.target.value === "custom" ? 0 : Number(event.target.value))}
        >
          {CHOICES.map((days) => (
            <option key={days} value={days}>
              {days} {t(days === 1 ? "settings.day" : "settings.days")}
            </option>
          ))}
          <option value="custom">{t("settings.customDay")}</option>
        </select>
        {custom && (
          <input
            type="number"
            aria-label={t("settings.customDay")}
            placeholder={t("settings.customDay")}
            value={draft}
            onChange={(event) => setDraft(event.target.value)}
            onBlur={confirm}
            onKeyDown={(event) => {
              if (event.key === "Enter") confirm();
            }}
          />
        )}
      </div>
    </div>
  );
}
