"use client";

// The start page's offer to open again the project of a last run that ended without a quit.
import { useRouter } from "next/navigation";
import { useEffect, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "@/stores/appStore";

export function ReopenOffer() {
  const router = useRouter();
  const { t, offer, projectOpen } = useAppStore(
    useShallow((state) => ({ t: state.t, offer: state.reopenOffer, projectOpen: state.project !== null })),
  );
  const [opening, setOpening] = useState(false);

  // A project the creator started or imported instead is the answer to the offer.
  useEffect(() => {
    if (projectOpen && offer) useAppStore.getState().declineReopenOffer();
  }, [projectOpen, offer]);

  if (!offer || projectOpen) return null;
  const reopen = async () => {
    setOpening(true);
    try {
      if (await useAppStore.getState().acceptReopenOffer()) router.push(useAppStore.getState().goForward());
    } finally {
      setOpening(false);
    }
  };
  return (
    <section className="reopen-offer" aria-label={t("recovery.offer.title")}>
      <h2>{t("recovery.offer.title")}</h2>
      <p>{offer.name ? t("recovery.offer.text", { name: offer.name }) : t("recovery.offer.textUnnamed")}</p>
      <div className="reopen-offer__buttons">
        <button type="button" className="reopen-offer__reopen" disabled={opening} onClick={() => void reopen()}>
          {t("recovery.offer.reopen")}
        </button>
        <button
          type="button"
          className="reopen-offer__decline"
          disabled={opening}
          onClick={() => useAppStore.getState().declineReopenOffer()}
        >
          {t("recovery.offer.decline")}
        </button>
      </div>
    </section>
  );
}
