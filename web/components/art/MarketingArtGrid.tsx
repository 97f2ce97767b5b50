"use client";

// The marketing screenshots: a sortable grid of tiles with favourites, delete and a large view,
// and an add tile that takes more screenshots.
import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
} from "@dnd-kit/core";
import {
  arrayMove,
  rectSortingStrategy,
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
} from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { LoaderCircle, Plus, Star } from "lucide-react";
import { useEffect, useState } from "react";
import { ART_COUNTS, type Art } from "@/lib/art/artKinds";
import { useModals } from "@/components/modalContext";
import { useAppStore } from "@/stores/appStore";
import { ART_FORMATS, displaySource, showArtFailure } from "./artTexts";
import { FileDropzone } from "./FileDropzone";
import { useMounted } from "./useMounted";

const NO_ARTS: Art[] = [];

/** A screenshot's identity on the page: its image in memory, else its stored file. */
export const artIdentity = (art: Art, index: number): string => displaySource(art) || `screenshot-${index}`;

/** Drags start after a 150 ms hold that moved at most 5 px, so a short click stays a click. */
export const POINTER_ACTIVATION = { delay: 150, tolerance: 5 } as const;
/** Enter opens the preview; only Space picks a tile up and puts it down. */
export const KEYBOARD_CODES = { start: ["Space"], cancel: ["Escape"], end: ["Space"] };

/** The list after a drop of the tile `activeId` on the tile `overId`, or null when nothing moves. */
export function droppedOrder(
  ids: readonly string[],
  activeId: string,
  overId: string | null,
): { from: number; to: number } | null {
  if (overId === null || activeId === overId) return null;
  const from = ids.indexOf(activeId);
  const to = ids.indexOf(overId);
  return from === -1 || to === -1 ? null : { from, to };
}

interface TileProps {
  id: string;
  art: Art;
  index: number;
  onOpen: () => void;
  onFavourite: () => void;
  onDelete: () => void;
}

function MarketingArtTile({ id, art, index, onOpen, onFavourite, onDelete }: TileProps) {
  const t = useAppStore((state) => state.t);
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id,
  });
  return (
    <li
      ref={setNodeRef}
      className={["marketing-tile", isDragging ? "is-dragging" : ""].filter(Boolean).join(" ")}
      style={{ transform: CSS.Transform.toString(transform), transition }}
      data-tile={index}
      data-favorite={art.favorite ? "true" : "false"}
    >
      <button
        ref={setActivatorNodeRef}
        type="button"
        className="marketing-tile__image"
        {...attributes}
        {...listeners}
        aria-label={`${t("project.views.art.screenshots")} ${index + 1}`}
        onClick={onOpen}
      >
        <img src={displaySource(art)} alt="" draggable={false} />
        {art.favorite && (
          <span className="marketing-tile__badge" aria-hidden>
            <Star size={16} fill="currentColor" />
          </span>
        )}
      </button>
      <div className="marketing-tile__buttons">
        <button type="button" className="art-button" onClick={onFavourite}>
          {t(art.favorite ? "project.ounfavorite" : "project.favorite")}
        </button>
        <button type="button" className="art-button art-button--danger" onClick={onDelete}>
          {t("project.delete")}
        </button>
      </div>
    </li>
  );
}

export function MarketingArtGrid() {
  const t = useAppStore((state) => state.t);
  const list = useAppStore((state) => (state.project?.arts.marketingArts ?? NO_ARTS) as Art[]);
  const { openImageModal } = useModals();
  const [working, setWorking] = useState<Art[]>(list);
  const [busy, setBusy] = useState(false);
  const mounted = useMounted();
  useEffect(() => setWorking(list), [list]);

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: POINTER_ACTIVATION }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates, keyboardCodes: KEYBOARD_CODES }),
  );
  const ids = working.map(artIdentity);

  function onDragEnd({ active, over }: DragEndEvent): void {
    const move = droppedOrder(ids, String(active.id), over ? String(over.id) : null);
    if (!move) return;
    setWorking((current) => arrayMove(current, move.from, move.to));
    useAppStore.getState().moveArt("marketingArts", move.from, move.to);
  }

  function favourite(index: number): void {
    const art = working[index];
    if (!art) return;
    const favourites = working.filter((entry) => entry.favorite).length;
    if (!art.favorite && favourites >= ART_COUNTS.maxFavouriteMarketingArts) {
      const { notify } = useAppStore.getState();
      notify.error(t("project.views.art.errors.favoriteScreenshotsLimit"));
      return;
    }
    setWorking((current) =>
      current.map((entry, at) => (at === index ? { ...entry, favorite: !entry.favorite } : entry)),
    );
    useAppStore.getState().toggleFavouriteMarketingArt(index);
  }

  function remove(index: number): void {
    setWorking((current) => current.filter((_, at) => at !== index));
    void useAppStore.getState().deleteArt("marketingArts", index);
  }

  async function add(files: File[]): Promise<void> {
    setBusy(true);
    try {
      const failures = await useAppStore.getState().onUploadMultipleArtFiles(files, "marketingArts", "fileList");
      failures.forEach(showArtFailure);
    } finally {
      if (mounted.current) setBusy(false);
    }
  }

  const sources = working.map(displaySource);
  return (
    <section className="art-row marketing-grid" data-section="marketingArts">
      <div className="marketing-grid__heading">
        <h2>{t("project.views.art.highResScreenshots")}</h2>
        <p>{t("project.views.art.favoriteScreenshotsInstruction")}</p>
      </div>
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
        <SortableContext items={ids} strategy={rectSortingStrategy}>
          <ul className="marketing-grid__tiles">
            {working.map((art, index) => (
              <MarketingArtTile
                key={ids[index]}
                id={ids[index]!}
                art={art}
                index={index}
                onOpen={() => openImageModal(sources[index]!, sources)}
                onFavourite={() => favourite(index)}
                onDelete={() => remove(index)}
              />
            ))}
            {working.length === 0 && <li className="marketing-grid__empty" aria-hidden />}
            <li className="marketing-tile marketing-tile--add">
              {busy ? (
                <div className="marketing-tile__busy" role="status" aria-label={t("project.views.art.screenshots")}>
                  <LoaderCircle className="spin" size={32} />
                </div>
              ) : (
                <FileDropzone
                  id="marketingArts-file-input"
                  formats={ART_FORMATS}
                  onUploadAction={add}
                  className="marketing-tile__zone"
                  label={t("project.views.art.highResScreenshots")}
                >
                  <Plus size={40} aria-hidden />
                </FileDropzone>
              )}
            </li>
          </ul>
        </SortableContext>
      </DndContext>
    </section>
  );
}
