"use client";

// The name and version fields that every pack form starts with.
import type { Version } from "@/lib/project/model";
import { VersionField } from "./VersionField";

export interface NameAndVersionProps {
  idOf: (name: string) => string;
  t: (key: string) => string;
  nameLabel: string;
  loaded: boolean;
  name: string;
  version: string;
  onName: (name: string) => void;
  onVersion: (version: Version) => void;
}

export function NameAndVersion({ idOf, t, nameLabel, loaded, name, version, onName, onVersion }: NameAndVersionProps) {
  return (
    <>
      <label htmlFor={idOf("packName")}>{t(nameLabel)}</label>
      <input
        id={idOf("packName")}
        name="packName"
        type="text"
        disabled={!loaded}
        value={name}
        onChange={(event) => onName(event.target.value)}
      />
      <label htmlFor={idOf("version")}>{t("bw.version")}</label>
      <VersionField id={idOf("version")} name="version" disabled={!loaded} value={version} onVersion={onVersion} />
    </>
  );
}
