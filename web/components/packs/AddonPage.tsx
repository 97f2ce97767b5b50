"use client";

// The add-on page: its behavior pack and resource pack side by side. Each form writes only its
// own pack, so a pack the creator removed stays removed while the other is edited.
import "./packs.css";
import { useAppStore } from "@/stores/appStore";
import { CarriedPacksNote } from "./CarriedPacksNote";
import { BehaviorPackForm, ResourcePackForm } from "./PackForm";
import { usePageSave } from "./usePageSave";

const BOTH_KINDS = ["behavior", "resource"] as const;

export function AddonPage() {
  const present = useAppStore((state) => Boolean(state.project?.addonPack));
  const onEdited = usePageSave("AddonPage");
  if (!present) return <main data-page="addon" className="pack-page" />;
  return (
    <main data-page="addon" className="pack-page pack-columns pack-columns--two">
      <CarriedPacksNote kinds={BOTH_KINDS} />
      <BehaviorPackForm kind="ADDON" onEdited={onEdited} />
      <ResourcePackForm kind="ADDON" onEdited={onEdited} />
    </main>
  );
}
