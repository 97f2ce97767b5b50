"use client";

// The skin list: one sortable row per skin, identified by its file path. The keyboard sensor starts
// and ends a drag with Space only, because Enter is the page's rename key.
import {
  DndContext,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type DragEndEvent,
  type KeyboardCodes,
} from "@dnd-kit/core";
import {
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  verticalListSortingStrategy,
} from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { GripVertical } from "lucide-react";
import {
  forwardRef,
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ForwardedRef,
} from "react";
import type { SkinRecord } from "@/lib/project/model";
import { SKIN_ROW_HEIGHT, rowsInView, shownRows, skinKey } from "@/lib/skins/skinPage";

/** How long the list rests before the textures of its rows in view are made ready. */
const PREPARE_AFTER_MS = 150;

export const SKIN_DRAG_KEYS: KeyboardCodes = { start: ["Space"], cancel: ["Escape"], end: ["Space"] };

interface RowProps {
  skin: SkinRecord;
  selected: boolean;
  renaming: boolean;
  renameValue: string;
  onSelect: (skin: SkinRecord) => void;
  /** The creator may show this skin next: its texture can be made ready. */
  onPrepare: (skin: SkinRecord) => void;
  onRename: (value: string) => void;
  onRenameEnd: () => void;
}

function PriceBadge({ price }: { price: SkinRecord["price"] }) {
  return (
    <span
      className={`skin-row__price skin-row__price--${price}`}
      data-price={price}
      aria-label={price === "free" ? "Free" : "Paid"}
    >
      <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden>
        <circle cx="8" cy="8" r="6.5" fill={price === "free" ? "#22c55e" : "#eab308"} stroke="#00000055" />
        {price === "free" && <line x1="2" y1="14" x2="14" y2="2" stroke="#14142b" strokeWidth="1.6" />}
      </svg>
    </span>
  );
}

// Rows are drawn again only when their own skin, selection or renaming changes: a click changes two.
const SkinRow = memo(function SkinRow({
  skin,
  selected,
  renaming,
  renameValue,
  onSelect,
  onPrepare,
  onRename,
  onRenameEnd,
}: RowProps) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: skinKey(skin),
    disabled: renaming,
  });
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!renaming) return;
    const timer = setTimeout(() => inputRef.current?.focus(), 300);
    return () => clearTimeout(timer);
  }, [renaming]);
  const style: CSSProperties = {
    transform: CSS.Transform.toString(transform),
    transition,
    zIndex: isDragging ? 2 : undefined,
  };
  return (
    <li
      ref={setNodeRef}
      style={style}
      className={`skin-row${selected ? " skin-row--selected" : ""}${isDragging ? " skin-row--dragging" : ""}`}
      data-file-path={skin.file_path}
      aria-current={selected ? "true" : undefined}
      {...attributes}
      {...listeners}
      onPointerEnter={() => onPrepare(skin)}
      onClick={() => onSelect(skin)}
    >
      <GripVertical className="skin-row__handle" size={16} aria-hidden />
      {renaming ? (
        <input
          ref={inputRef}
          className="skin-row__rename"
          aria-label="Character Name"
          value={renameValue}
          onChange={(event) => onRename(event.target.value)}
          onBlur={onRenameEnd}
          onPointerDown={(event) => event.stopPropagation()}
          onKeyDown={(event) => {
            // Keys typed into the name belong to the name, not to the list or the page.
            event.stopPropagation();
            if (event.key === "Enter") onRenameEnd();
          }}
        />
      ) : (
        <span className="skin-row__name">{skin.name}</span>
      )}
      <PriceBadge price={skin.price} />
    </li>
  );
});

interface ListProps extends Omit<RowProps, "skin" | "selected" | "renaming"> {
  skins: readonly SkinRecord[];
  /** The key of the skin shown, or null while a default skin is shown. */
  shownKey: string | null;
  renaming: boolean;
  onMove: (from: number, to: number) => void;
  onDragging: (dragging: boolean) => void;
}

/** The list's scroll position and height, followed as it scrolls and resizes. */
function useListView(forwarded: ForwardedRef<HTMLUListElement>) {
  const [view, setView] = useState({ top: 0, height: 0 });
  const node = useRef<HTMLUListElement | null>(null);
  const measure = useCallback(() => {
    const list = node.current;
    if (list)
      setView((old) =>
        old.top === list.scrollTop && old.height === list.clientHeight
          ? old
          : { top: list.scrollTop, height: list.clientHeight },
      );
  }, []);
  const ref = useCallback(
    (list: HTMLUListElement | null) => {
      node.current = list;
      if (typeof forwarded === "function") forwarded(list);
      else if (forwarded) forwarded.current = list;
    },
    [forwarded],
  );
  useEffect(() => {
    const list = node.current;
    if (!list) return;
    measure();
    const resized = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    resized?.observe(list);
    window.addEventListener("resize", measure);
    return () => {
      resized?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [measure]);
  return { ref, view, measure };
}

// A pack may hold thousands of skins: only the rows in and near the view are made (each sortable
// row costs the drag machinery work over the whole list), with room kept for the others so that
// the list scrolls as if every row were there.
export const SkinList = forwardRef<HTMLUListElement, ListProps>(function SkinList(
  { skins, shownKey, renaming, onMove, onDragging, ...row },
  forwarded,
) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { keyboardCodes: SKIN_DRAG_KEYS, coordinateGetter: sortableKeyboardCoordinates }),
  );
  // The page hands new handlers on every render; the rows keep stable ones that call the latest.
  const latest = useRef(row);
  latest.current = row;
  const handlers = useMemo(
    () => ({
      onSelect: (skin: SkinRecord) => latest.current.onSelect(skin),
      onPrepare: (skin: SkinRecord) => latest.current.onPrepare(skin),
      onRename: (value: string) => latest.current.onRename(value),
      onRenameEnd: () => latest.current.onRenameEnd(),
    }),
    [],
  );
  // Every change of a skin makes a new list of the same skins: the sortable rows follow the list of
  // their keys (not their files, which a skin has only once packaged), which stays the same array
  // then, so that only the changed rows are drawn again.
  const shownIds = useRef<string[]>([]);
  const ids = useMemo(() => {
    const next = skins.map(skinKey);
    const kept = shownIds.current;
    if (next.length !== kept.length || next.some((id, index) => id !== kept[index])) shownIds.current = next;
    return shownIds.current;
  }, [skins]);
  const { ref, view, measure } = useListView(forwarded);
  const [dragged, setDragged] = useState<string | null>(null);
  const draggedIndex = dragged === null ? -1 : ids.indexOf(dragged);
  const { start, end } = shownRows(skins.length, view.top, view.height, draggedIndex);
  // The rows in view once the list rests (opened, scrolled), as the ones likeliest to be clicked.
  const inView = rowsInView(skins.length, view.top, view.height);
  const skinsRef = useRef(skins);
  skinsRef.current = skins;
  useEffect(() => {
    const timer = setTimeout(() => {
      for (const skin of skinsRef.current.slice(inView.start, inView.end)) handlers.onPrepare(skin);
    }, PREPARE_AFTER_MS);
    return () => clearTimeout(timer);
  }, [inView.start, inView.end, ids, handlers]);
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    onDragging(false);
    if (!over || active.id === over.id) return;
    const from = ids.indexOf(String(active.id));
    const to = ids.indexOf(String(over.id));
    if (from !== -1 && to !== -1) onMove(from, to);
  };
  const space = (rows: number, key: string) =>
    rows > 0 ? (
      <li key={key} aria-hidden className="skin-list__space" style={{ height: rows * SKIN_ROW_HEIGHT }} />
    ) : null;
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      onDragStart={({ active }) => {
        setDragged(String(active.id));
        onDragging(true);
      }}
      onDragCancel={() => {
        setDragged(null);
        onDragging(false);
      }}
      onDragEnd={onDragEnd}
    >
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        <ul className="skin-list" id="skinList" ref={ref} onScroll={measure}>
          {space(start, "before")}
          {skins.slice(start, end).map((skin) => {
            const key = skinKey(skin);
            const selected = key === shownKey;
            return (
              <SkinRow
                key={key}
                skin={skin}
                selected={selected}
                renaming={renaming && selected}
                renameValue={renaming && selected ? row.renameValue : ""}
                {...handlers}
              />
            );
          })}
          {space(skins.length - end, "after")}
        </ul>
      </SortableContext>
    </DndContext>
  );
});
