"use client";

import { useAppStore } from "@/stores/appStore";

const CHOICES = [1, 3, 7, 14, 30];

export function DaysControl({ label, value, onChange }: { label: string; value: number | undefined; onChange: (days: number) => void }) {
  const t = useAppStore((state) => state.t);
  const custom = value === undefined || !CHOICES.includes(value);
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
            value={value ?? ""}
            onChange={(event) => {
              const days = Number.parseFloat(event.target.value);
              if (!Number.isNaN(days)) onChange(days);
            }}
          />
        )}
      </div>
    </div>
  );
}
