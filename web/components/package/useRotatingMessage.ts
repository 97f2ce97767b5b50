// The message shown under the dots while a run works: a new one at every tick of a timer whose
// period is drawn anew each time the page shows or the run moves on to writing.
import { useEffect, useState } from "react";
import { useAppStore } from "@/stores/appStore";
import { messageKeys, rotationPeriod } from "./messages";

export function useRotatingMessage(packType: string | undefined): string {
  const passedForPackaging = useAppStore((state) => state.passedForPackaging);
  const [key, setKey] = useState<string | null>(null);
  useEffect(() => {
    const timers: ReturnType<typeof setTimeout>[] = [];
    const interval = setInterval(() => {
      const keys = messageKeys(packType, passedForPackaging);
      setKey(keys[Math.floor(Math.random() * keys.length)] ?? null);
      if (passedForPackaging) timers.push(setTimeout(() => useAppStore.getState().setPassedForPackaging(false), 1500));
    }, rotationPeriod());
    return () => {
      clearInterval(interval);
      for (const timer of timers) clearTimeout(timer);
    };
  }, [packType, passedForPackaging]);
  const t = useAppStore((state) => state.t);
  return key === null ? "" : t(key);
}
