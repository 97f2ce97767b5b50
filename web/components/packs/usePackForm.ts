"use client";

// What the pack forms share: the known versions as choices and the write of a parsed version.
import { useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import { withHeaderVersion, type HeaderVersionKey, type PackPlace } from "@/lib/packs/edits";
import type { Version } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";

export function useVersionChoices(): string[] {
  const versions = useAppStore(useShallow((state) => state.minecraftVersions.map((choice) => choice.value)));
  return useMemo(() => versions, [versions]);
}

/** Writes a version into the pack's header; answers whether the project changed. */
export function writeHeaderVersion(
  place: PackPlace,
  key: HeaderVersionKey,
  version: Version,
  onlyWhenPresent: boolean,
): boolean {
  return useAppStore
    .getState()
    .updateProject((project) => withHeaderVersion(project, place, key, version, onlyWhenPresent));
}
