"use client";

// The forms of the behavior pack and the resource pack of a world, a dynamic world or an add-on.
import { useCallback, useMemo, type ChangeEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { useModals } from "@/components/modalContext";
import { FIELD_OF_KIND, type PackPlace } from "@/lib/packs/edits";
import { dottedVersion, isPackLoaded, parseVersion, type FormKind } from "@/lib/packs/forms";
import { packText } from "@/lib/manifests/texts";
import { modalTypeMapBehavior, modalTypeMapResource } from "@/lib/project/editing";
import type { PackContent, Version } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";
import { NameAndVersion } from "./NameAndVersion";
import { PackIconSlot } from "./PackIconSlot";
import { SelectInput } from "./SelectInput";
import { TextArea } from "./TextArea";
import { useVersionChoices, writeHeaderVersion } from "./usePackForm";

export interface PackFormProps {
  kind: FormKind;
  onEdited: () => void;
}

const PARTS = {
  behaviorPack: {
    title: "bw.bp",
    nameLabel: "pack.world.bpName",
    icon: "behaviorPackIcon",
    reset: "BEHAVIOR_PACK",
    texts: modalTypeMapBehavior,
  },
  resourcePack: {
    title: "bw.rp",
    nameLabel: "pack.world.rpName",
    icon: "resourcePackIcon",
    reset: "RESOURCE_PACK",
    texts: modalTypeMapResource,
  },
} as const;

function PackForm({ kind, onEdited, part }: PackFormProps & { part: keyof typeof PARTS }) {
  const facts = PARTS[part];
  const place: PackPlace = useMemo(() => ({ field: FIELD_OF_KIND[kind], part }), [kind, part]);
  const textKind = facts.texts[kind];
  const { t, pack, icon, hasAddon, hasBehaviorIcon } = useAppStore(
    useShallow((state) => {
      const holder = state.project?.[FIELD_OF_KIND[kind]] as
        { behaviorPack?: PackContent; resourcePack?: PackContent } | null | undefined;
      return {
        t: state.t,
        pack: holder?.[part],
        icon: state.project?.arts[facts.icon] ?? null,
        hasAddon: Boolean(state.project?.addonPack),
        hasBehaviorIcon: Boolean(state.project?.arts.behaviorPackIcon),
      };
    }),
  );
  const { openImportModal } = useModals();
  const choices = useVersionChoices();
  const loaded = isPackLoaded(pack);
  const header = loaded ? pack!.manifest.header : undefined;
  const text = loaded ? packText(pack) : undefined;
  // The engine version is judged from the record even while the pack is not loaded.
  const storedEngine = pack?.manifest?.header?.min_engine_version;
  const engineVersion = dottedVersion(storedEngine);
  const shownEngine = loaded ? engineVersion : "";
  const showsPlaceholder = part === "resourcePack" ? loaded : hasBehaviorIcon;
  const id = (name: string) => `${kind}-${part}-${name}`;
  // A key typed into the name draws the form again: the fields whose values did not change keep
  // their drawing, which needs handlers that stay the same from one drawing to the next.
  const onName = useCallback(
    (name: string) => {
      useAppStore.getState().updateTextName(textKind, name);
      onEdited();
    },
    [textKind, onEdited],
  );
  const onVersion = useCallback(
    (version: Version) => {
      if (writeHeaderVersion(place, "version", version, false)) onEdited();
    },
    [place, onEdited],
  );
  const onEngineVersion = useCallback(
    (typed: string) => {
      const version = parseVersion(typed);
      if (version && writeHeaderVersion(place, "min_engine_version", version, true)) onEdited();
    },
    [place, onEdited],
  );
  const onDescription = useCallback(
    (event: ChangeEvent<HTMLTextAreaElement>) => {
      useAppStore.getState().updateTextDescription(textKind, event.target.value);
      onEdited();
    },
    [textKind, onEdited],
  );

  const toggle = async () => {
    if (!loaded) return openImportModal(hasAddon ? "ADDON" : "WORLD");
    if (await useAppStore.getState().resetWorld(facts.reset)) onEdited();
  };

  return (
    <section className="pack-form" data-form={`${kind}-${part}`}>
      <button type="button" className="pack-form__toggle" data-action="toggle" onClick={() => void toggle()}>
        {t(loaded ? "bw.delete" : "bw.load")} {t(facts.title)}
      </button>
      <NameAndVersion
        idOf={id}
        t={t}
        nameLabel={facts.nameLabel}
        loaded={loaded}
        name={text?.packName ?? ""}
        version={dottedVersion(header?.version)}
        onName={onName}
        onVersion={onVersion}
      />
      <label htmlFor={id("minEngineVersion")}>{t("pack.world.minEngineVersion")}</label>
      <SelectInput
        id={id("minEngineVersion")}
        name="minEngineVersion"
        choices={choices}
        value={shownEngine}
        disabled={!loaded}
        danger={Array.isArray(storedEngine) && !choices.includes(engineVersion)}
        versionInput
        onChange={onEngineVersion}
      />
      <label htmlFor={id("packDescription")}>{t("pack.world.packDescription")}</label>
      <TextArea
        id={id("packDescription")}
        name="packDescription"
        rows={10}
        disabled={!loaded}
        placeholder={showsPlaceholder ? t("pack.world.madeBy") : undefined}
        value={text?.packDescription ?? ""}
        onChange={onDescription}
      />
      <PackIconSlot slot={facts.icon} art={icon} isDefault={false} kind={kind} />
    </section>
  );
}

export const BehaviorPackForm = (props: PackFormProps) => <PackForm {...props} part="behaviorPack" />;
export const ResourcePackForm = (props: PackFormProps) => <PackForm {...props} part="resourcePack" />;
