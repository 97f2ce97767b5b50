// Tips the user has closed, kept in local storage under "tips-storage" (version 0).
import { create } from "zustand";
import { persist } from "zustand/middleware";

export interface TipsState {
  tips: Record<string, true>;
  markTipAsSeen: (id: string) => void;
}

export const useTipsStore = create<TipsState>()(
  persist(
    (set) => ({
      tips: {},
      markTipAsSeen: (id) => set((state) => ({ tips: { ...state.tips, [id]: true } })),
    }),
    { name: "tips-storage", version: 0, partialize: (state) => ({ tips: state.tips }) },
  ),
);
