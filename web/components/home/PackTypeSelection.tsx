"use client";

import { AnimatePresence, motion } from "motion/react";
import { useRouter } from "next/navigation";
import { useEffect } from "react";
import { useShallow } from "zustand/react/shallow";
import { tileState, TILES } from "@/lib/home/tiles";
import { useAppStore } from "@/stores/appStore";
import { useModals } from "../modalContext";
import { PackTile } from "./PackTile";
import { ReopenOffer } from "./ReopenOffer";

const SHAPES = [
  { kind: "rect", style: { left: "4%", top: "12%", width: 220, height: 120 } },
  { kind: "square", style: { right: "6%", top: "8%", width: 140, height: 140 } },
  { kind: "circle", style: { left: "10%", bottom: "10%", width: 170, height: 170 } },
  { kind: "triangle", style: { right: "12%", bottom: "14%", width: 0, height: 0 } },
  { kind: "square", style: { left: "45%", top: "3%", width: 80, height: 80 } },
] as const;

function Background({ animated }: { animated: boolean }) {
  return (
    <div className="home__background" aria-hidden data-drifting={animated}>
      {SHAPES.map((shape, index) => (
        <motion.div
          key={index}
          className={`home__shape home__shape--${shape.kind}`}
          style={shape.style}
          animate={animated ? { x: [0, 4.5 + index, 0], y: [0, -(5 + index * 0.7), 0] } : { x: 0, y: 0 }}
          transition={animated ? { duration: 3.5 + index * 0.6, repeat: Infinity, ease: "easeInOut" } : { duration: 0 }}
        />
      ))}
    </div>
  );
}

export function PackTypeSelection() {
  const router = useRouter();
  const { openImportModal, openDeleteProjectModal } = useModals();
  const { t, project, importedOrEditedProject, animatedLayout, importHolds } = useAppStore(
    useShallow((state) => ({
      t: state.t,
      project: state.project,
      importedOrEditedProject: state.importedOrEditedProject,
      animatedLayout: state.animatedLayout,
      // Without a GPU every frame of the drifting shapes repaints most of the window on the page's
      // thread, which then answers each of the import's native calls a frame late and draws the
      // project's page in slices between those repaints: the shapes rest until the import is over.
      importHolds: state.importState.importing || state.importLeavingHome,
    })),
  );
  const packType = project?.packType;

  useEffect(() => {
    if (!packType) useAppStore.getState().setImportedOrEditedProject(false);
  }, [packType]);

  useEffect(() => () => useAppStore.getState().setImportLeavingHome(false), []);

  // The offer of the last run's project takes the heading's place until it is answered.
  const offered = useAppStore((state) => state.reopenOffer !== null && state.project === null);
  const heading = packType ? t("home.selectedPackType") + t(`home.${packType}`) : t("home.selectYourPackType");

  return (
    <main className="home">
      <Background animated={animatedLayout && !importHolds} />
      <div className="home__content">
        {!offered && (
          <AnimatePresence mode="wait">
            <motion.h1
              key={heading}
              className="home__heading"
              initial={{ opacity: 0, scale: 0.96 }}
              animate={{ opacity: 1, scale: 1 }}
              exit={{ opacity: 0, scale: 0.96 }}
              transition={{ duration: 0.2, ease: "easeOut" }}
            >
              {heading}
            </motion.h1>
          </AnimatePresence>
        )}
        <ReopenOffer />
        <div className="home__grid">
          {TILES.map((tile) => {
            const state = tileState(project ?? null, tile.kind);
            return (
              <PackTile
                key={tile.kind}
                tile={tile}
                state={state}
                label={t(tile.textKey)}
                onChoose={async () => {
                  // The choice stays in memory when its save fails; the failure is told, and the next save writes it.
                  const create = () =>
                    useAppStore
                      .getState()
                      .createProject(tile.kind)
                      .catch((failure: unknown) =>
                        useAppStore.getState().reportSaveFailure("PackTypeSelection", failure),
                      );
                  if (state.active && importedOrEditedProject) {
                    openDeleteProjectModal(create);
                    return false;
                  }
                  await create();
                  return true;
                }}
              />
            );
          })}
        </div>
        <div className="home__buttons">
          <button type="button" onClick={() => openImportModal("NORMAL")}>
            {t("home.importPackage")}
          </button>
          <button
            type="button"
            className={packType ? "" : "is-wide"}
            disabled={!packType}
            onClick={() => {
              if (!packType) return;
              router.push(useAppStore.getState().goForward());
              useAppStore.getState().setImportedOrEditedProject(true);
            }}
          >
            {packType ? t("home.start") : t("home.selectPackTypeToBegin")}
          </button>
        </div>
      </div>
    </main>
  );
}
