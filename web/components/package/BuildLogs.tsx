"use client";

// The build log of the runs, shown in debug mode: every record the store's loggers wrote.
import { ChevronDown, ChevronRight, ClipboardCopy, Trash2 } from "lucide-react";
import { useState } from "react";
import { isDesktopShell, writeClipboardText } from "@/lib/shell";
import { useAppStore } from "@/stores/appStore";
import type { OutputLog } from "@/stores/sessionSlice";

const COLOURS: Partial<Record<OutputLog["type"], string>> = { ERROR: "#ef4444", INFO: "#22c55e", DEBUG: "#38bdf8" };

/** One line per entry: "[" + local date + "]" + type + ": " + message. */
export const logsAsText = (logs: readonly OutputLog[]) =>
  logs.map((entry) => `[${new Date(entry.date).toLocaleString()}]${entry.type}: ${entry.message}`).join("\n");

export function BuildLogs() {
  const t = useAppStore((state) => state.t);
  const logs = useAppStore((state) => state.outputLogs);
  const [open, setOpen] = useState(false);
  const canCopy = logs.length > 0 && isDesktopShell();

  const copy = async () => {
    const store = useAppStore.getState();
    try {
      await writeClipboardText(logsAsText(store.outputLogs));
      store.notify.success(t("pack.buildLogs.copied"), { id: "copied-logs" });
    } catch (failure) {
      store.addError("[package] [BuildLogs] → Couldn't copy the logs", failure);
    }
  };

  return (
    <section className="build-logs" data-testid="build-logs">
      <header className="build-logs__header">
        <button type="button" className="build-logs__toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
          <span>{t("pack.buildLogs.title")}</span>
          {logs.length > 0 ? <span className="build-logs__badge">{logs.length}</span> : null}
        </button>
        {logs.length > 0 ? (
          <span className="build-logs__actions">
            {canCopy ? (
              <button
                type="button"
                title={t("pack.buildLogs.copy")}
                aria-label={t("pack.buildLogs.copy")}
                onClick={() => void copy()}
              >
                <ClipboardCopy size={16} />
              </button>
            ) : null}
            <button
              type="button"
              title={t("pack.buildLogs.clear")}
              aria-label={t("pack.buildLogs.clear")}
              onClick={() => useAppStore.getState().setOutputLogs([])}
            >
              <Trash2 size={16} />
            </button>
          </span>
        ) : null}
      </header>
      {open ? (
        <div className="build-logs__box">
          <ol>
            {logs.map((entry, index) => (
              <li key={index} style={{ color: COLOURS[entry.type] }}>
                <span className="build-logs__index">{String(index + 1).padStart(2, "0")}</span> {entry.message}{" "}
                <span className="build-logs__time">{new Date(entry.date).toLocaleTimeString()}</span>
              </li>
            ))}
          </ol>
          {canCopy ? (
            <button
              type="button"
              className="build-logs__copy"
              title={t("pack.buildLogs.copyToClipboard")}
              onClick={() => void copy()}
            >
              {t("pack.buildLogs.copyButton")}
            </button>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}
