"use client";

// A "Did you know?" box beside an art slot, shown until the creator closes it.
import { X } from "lucide-react";
import { useTips } from "@/components/TipsProvider";
import { useAppStore } from "@/stores/appStore";

export function TipBox({ id, text, showMe = false }: { id: string; text: string; showMe?: boolean }) {
  const t = useAppStore((state) => state.t);
  const { showTip, markTipAsSeen } = useTips();
  if (!showTip(id)) return null;
  return (
    <aside className="tip-box" data-tip={id}>
      <header>
        <h3>{t("project.didYouKnow")}</h3>
        <button
          type="button"
          className="round-close"
          aria-label={t("windowBar.files.close")}
          onClick={() => markTipAsSeen(id)}
        >
          <X size={14} />
        </button>
      </header>
      <p>{t(text)}</p>
      {showMe && (
        <button type="button" className="tip-box__action" onClick={() => markTipAsSeen(id)}>
          {t("project.showMe")}
        </button>
      )}
    </aside>
  );
}
