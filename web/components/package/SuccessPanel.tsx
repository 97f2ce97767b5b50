"use client";

// What the package page shows once a run has written its archive.
import { PartyPopper } from "lucide-react";
import { useAppStore } from "@/stores/appStore";

export function SuccessPanel({
  packName,
  onPackageAgain,
  onStartNew,
}: {
  packName: string;
  onPackageAgain: () => void;
  onStartNew: () => void;
}) {
  const t = useAppStore((state) => state.t);
  return (
    <div className="package-success" data-testid="package-success">
      <PartyPopper size={56} aria-hidden />
      <h2 className="package-success__title">{t("pack.packagedSuccessfully")}</h2>
      <p className="package-success__text">{t("pack.packagedSuccessfullyDescription", { packName })}</p>
      <div className="package-success__buttons">
        <button type="button" className="package-button" data-action="package-again" onClick={onPackageAgain}>
          {t("pack.packageAgain")}
        </button>
        <button
          type="button"
          className="package-button package-button--secondary"
          data-action="start-new-project"
          onClick={onStartNew}
        >
          {t("pack.startNewProject")}
        </button>
      </div>
    </div>
  );
}
