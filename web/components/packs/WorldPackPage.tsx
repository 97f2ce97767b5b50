"use client";

// The world and dynamic-world pages: the world form and its two pack forms side by side.
import "./packs.css";
import { useEffect } from "react";
import { applyDefaultValues, changesPack, newestVersion } from "@/lib/packs/forms";
import { useAppStore } from "@/stores/appStore";
import { CarriedPacksNote } from "./CarriedPacksNote";
import { BehaviorPackForm, ResourcePackForm } from "./PackForm";
import { usePageSave } from "./usePageSave";
import { WorldForm } from "./WorldForm";

type Kind = "WORLD" | "DYNAMIC_WORLD";
const FIELD = { WORLD: "worldPack", DYNAMIC_WORLD: "dynamicWorldPack" } as const;

/** Replaces outdated versions of the page's own pack; answers whether anything changed. */
export function replaceOutdatedVersions(kind: Kind): boolean {
  const store = useAppStore.getState();
  const project = store.project;
  const field = FIELD[kind];
  const pack = project?.[field];
  if (!project || !pack) return false;
  const answer = applyDefaultValues(project, newestVersion(store.minecraftVersions), field);
  if (!changesPack(pack, answer)) return false;
  if (field === "worldPack") store.updateWorldPackProps(answer);
  else store.setProject({ ...project, dynamicWorldPack: { ...pack, ...answer } });
  return true;
}

const BOTH_KINDS = ["behavior", "resource"] as const;

export function WorldPackPage({ kind }: { kind: Kind }) {
  const present = useAppStore((state) => Boolean(state.project?.[FIELD[kind]]));
  const onEdited = usePageSave(kind === "WORLD" ? "WorldPage" : "DynamicWorldPage", () =>
    replaceOutdatedVersions(kind),
  );

  useEffect(() => {
    if (present) replaceOutdatedVersions(kind);
  }, [kind, present]);

  if (!present) return <main data-page={kind === "WORLD" ? "world" : "dynamic"} className="pack-page" />;
  return (
    <main data-page={kind === "WORLD" ? "world" : "dynamic"} className="pack-page pack-columns pack-columns--three">
      <CarriedPacksNote kinds={BOTH_KINDS} />
      <WorldForm kind={kind} onEdited={onEdited} />
      <BehaviorPackForm kind={kind} onEdited={onEdited} />
      <ResourcePackForm kind={kind} onEdited={onEdited} />
    </main>
  );
}
