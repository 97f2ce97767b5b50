"use client";

// The texture-pack page: the pack's name, version and description, and its icon.
import "./packs.css";
import { useEffect, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useModals } from "@/components/modalContext";
import { packText } from "@/lib/manifests/texts";
import { withHeaderVersion, withTexturePackText } from "@/lib/packs/edits";
import { dottedVersion, isTexturePackLoaded, parseVersion } from "@/lib/packs/forms";
import type { PackContent, Project } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";
import { CarriedPacksNote } from "./CarriedPacksNote";
import { PackIconSlot } from "./PackIconSlot";
import { TextArea } from "./TextArea";
import { usePageSave } from "./usePageSave";

interface TextureForm {
  rpName: string;
  rpDescription: string;
  rpVersion: string;
}

export function textureFormOf(pack: PackContent): TextureForm {
  const text = packText(pack);
  const version = pack.manifest?.header?.version;
  return {
    rpName: text.packName ?? "",
    rpDescription: text.packDescription ?? "",
    rpVersion: Array.isArray(version) ? dottedVersion(version) : "",
  };
}

const RESOURCE_KIND = ["resource"] as const;

export function TexturePackPage() {
  const { t, pack, icon } = useAppStore(
    useShallow((state) => ({
      t: state.t,
      pack: state.project?.texturePack ?? null,
      icon: state.project?.arts.textureIcon ?? null,
    })),
  );
  const { openImportModal } = useModals();
  const onEdited = usePageSave("TexturePackPage");
  const [form, setForm] = useState<TextureForm>(() =>
    pack ? textureFormOf(pack) : { rpName: "", rpDescription: "", rpVersion: "" },
  );
  // The record this form wrote last: a record other than that one came from outside the form.
  const written = useRef<PackContent | null>(null);

  useEffect(() => {
    if (pack && pack !== written.current) setForm(textureFormOf(pack));
  }, [pack]);

  if (!pack) return <main data-page="texture-pack" className="pack-page" />;
  const loaded = isTexturePackLoaded(pack);
  const versionRefused = loaded && form.rpVersion !== "" && parseVersion(form.rpVersion) === null;

  const write = (change: (project: Project) => Project) => {
    const project = useAppStore.getState().project;
    if (!project) return;
    const changed = change(project);
    if (changed === project) return;
    written.current = changed.texturePack;
    useAppStore.getState().setProject(changed);
    onEdited();
  };

  const toggle = async () => {
    if (!loaded) return openImportModal("TEXTURE");
    if (await useAppStore.getState().resetTexture()) onEdited();
  };

  return (
    <main data-page="texture-pack" className="pack-page pack-columns pack-columns--one">
      <CarriedPacksNote kinds={RESOURCE_KIND} />
      <section className="pack-form" data-form="texturePack">
        <button type="button" className="pack-form__toggle" data-action="toggle" onClick={() => void toggle()}>
          {t(loaded ? "bw.delete" : "bw.load")} {t("home.texturePack")}
        </button>
        <label htmlFor="texture-rpName">{t("pack.world.rpMeta")}</label>
        <input
          id="texture-rpName"
          name="packName"
          type="text"
          disabled={!loaded}
          value={form.rpName}
          onChange={(event) => {
            const rpName = event.target.value;
            setForm((state) => ({ ...state, rpName }));
            write((project) => withTexturePackText(project, "packName", rpName));
          }}
        />
        <label htmlFor="texture-rpVersion">{t("bw.version")}</label>
        <input
          id="texture-rpVersion"
          name="version"
          type="text"
          disabled={!loaded}
          aria-invalid={versionRefused}
          value={form.rpVersion}
          onChange={(event) => {
            const rpVersion = event.target.value;
            setForm((state) => ({ ...state, rpVersion }));
            const version = parseVersion(rpVersion);
            if (version)
              write((project) => withHeaderVersion(project, { field: "texturePack" }, "version", version, false));
          }}
        />
        {versionRefused && (
          <p className="field-error" role="alert">
            {t("pack.errors.invalidVersion")}
          </p>
        )}
        <label htmlFor="texture-rpDescription">{t("pack.world.packDescription")}</label>
        <TextArea
          id="texture-rpDescription"
          name="packDescription"
          rows={10}
          disabled={!loaded}
          value={form.rpDescription}
          onChange={(event) => {
            const rpDescription = event.target.value;
            setForm((state) => ({ ...state, rpDescription }));
            write((project) => withTexturePackText(project, "packDescription", rpDescription));
          }}
        />
        <PackIconSlot slot="textureIcon" art={icon} isDefault={false} kind={null} />
      </section>
    </main>
  );
}
