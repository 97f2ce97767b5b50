"use client";

// The form of a world or dynamic world: its name, versions and description, and its icon.
import { useShallow } from "zustand/react/shallow";
import { packText } from "@/lib/manifests/texts";
import { dottedVersion, isPackLoaded, parseVersion } from "@/lib/packs/forms";
import type { PackPlace } from "@/lib/packs/edits";
import { useModals } from "@/components/modalContext";
import { useAppStore } from "@/stores/appStore";
import { NameAndVersion } from "./NameAndVersion";
import { PackIconSlot } from "./PackIconSlot";
import { SelectInput } from "./SelectInput";
import { TextArea } from "./TextArea";
import { useVersionChoices, writeHeaderVersion } from "./usePackForm";

export interface WorldFormProps {
  kind: "WORLD" | "DYNAMIC_WORLD";
  onEdited: () => void;
}

export function WorldForm({ kind, onEdited }: WorldFormProps) {
  const field = kind === "WORLD" ? "worldPack" : "dynamicWorldPack";
  const place: PackPlace = { field, part: "world" };
  const { t, world, worldIcon } = useAppStore(
    useShallow((state) => ({
      t: state.t,
      world: state.project?.[field]?.world,
      worldIcon: state.project?.arts.worldIcon ?? null,
    })),
  );
  const { openImportModal } = useModals();
  const choices = useVersionChoices();
  const loaded = isPackLoaded(world);
  const header = loaded ? world!.manifest.header : undefined;
  const text = loaded ? packText(world) : undefined;
  const baseGameVersion = dottedVersion(header?.base_game_version);
  const holdsNumber =
    Array.isArray(header?.base_game_version) && header!.base_game_version.some((part) => typeof part === "number");
  const id = (name: string) => `${kind}-world-${name}`;

  const toggle = async () => {
    const store = useAppStore.getState();
    if (!loaded) return openImportModal("WORLD");
    if (await store.resetWorld(kind)) onEdited();
  };

  return (
    <section className="pack-form" data-form={`${kind}-world`}>
      <button type="button" className="pack-form__toggle" data-action="toggle" onClick={() => void toggle()}>
        {t(loaded ? "bw.delete" : "bw.load")} {t("bw.worldPack")}
      </button>
      <NameAndVersion
        idOf={id}
        t={t}
        nameLabel={"bw.packName"}
        loaded={loaded}
        name={text?.packName ?? ""}
        version={dottedVersion(header?.version)}
        onName={(name) => {
          useAppStore.getState().updateTextName(kind, name);
          onEdited();
        }}
        onVersion={(version) => {
          if (writeHeaderVersion(place, "version", version, true)) onEdited();
        }}
      />
      <label htmlFor={id("minEngineVersion")}>{t("pack.world.minEngineVersion")}</label>
      <SelectInput
        id={id("minEngineVersion")}
        name="minEngineVersion"
        choices={choices}
        value={baseGameVersion}
        disabled={!loaded}
        danger={holdsNumber && !choices.includes(baseGameVersion)}
        versionInput
        onChange={(typed) => {
          const version = parseVersion(typed);
          if (version && writeHeaderVersion(place, "base_game_version", version, true)) onEdited();
        }}
      />
      <label htmlFor={id("packDescription")}>{t("pack.world.packDescription")}</label>
      <TextArea
        id={id("packDescription")}
        name="packDescription"
        rows={10}
        disabled={!loaded}
        placeholder={loaded ? t("pack.world.madeBy") : undefined}
        value={text?.packDescription ?? ""}
        onChange={(event) => {
          useAppStore.getState().updateTextDescription(kind, event.target.value);
          onEdited();
        }}
      />
      <PackIconSlot slot="worldIcon" art={worldIcon} isDefault kind={kind} />
    </section>
  );
}
