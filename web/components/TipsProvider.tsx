"use client";

import { createContext, useContext, type ReactNode } from "react";
import { useTipsStore } from "@/stores/tipsStore";

interface Tips {
  showTip: (id: string) => boolean;
  markTipAsSeen: (id: string) => void;
}

const TipsContext = createContext<Tips | null>(null);

export function useTips(): Tips {
  const tips = useContext(TipsContext);
  if (!tips) throw new Error("useTips must be used within a TipsProvider");
  return tips;
}

export function TipsProvider({ children }: { children: ReactNode }) {
  const tips = useTipsStore((state) => state.tips);
  const markTipAsSeen = useTipsStore((state) => state.markTipAsSeen);
  return (
    <TipsContext.Provider value={{ showTip: (id) => tips[id] !== true, markTipAsSeen }}>
      {children}
    </TipsContext.Provider>
  );
}
