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
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { GripVertical } from "lucide-react";
import { forwardRef, useEffect, useRef, type CSSProperties } from "react";
import type { SkinRecord } from "@/lib/project/model";

export const SKIN_DRAG_KEYS: KeyboardCodes = { start: ["Space"], cancel: ["Escape"], end: ["Space"] };

interface RowProps {
  skin: SkinRecord;
  selected: boolean;
  renaming: boolean;
  renameValue: string;
  onSelect: (skin: SkinRecord) => void;
  onRename: (value: string) => void;
  onRenameEnd: () => void;
}

function PriceBadge({ price }: { price: SkinRecord["price"] }) {
  return (
    <span className={`skin-row__price skin-row__price--${price}`} data-price={price} aria-label={price === "free" ? "Free" : "Paid"}>
      <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden>
        <circle cx="8" cy="8" r="6.5" fill={price === "free" ? "#22c55e" : "#eab308"} stroke="#00000055" />
        {price === "free" && <line x1="2" y1="14" x2="14" y2="2" stroke="#14142b" strokeWidth="1.6" />}
      </svg>
    </span>
  );
}

function SkinRow({ skin, selected, renaming, renameValue, onSelect, onRename, onRenameEnd }: RowProps) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: skin.file_path, disabled: renaming });
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!renaming) return;
    const timer = setTimeout(() => inputRef.current?.focus(), 300);
    return () => clearTimeout(timer);
  }, [renaming]);
  const style: CSSProperties = { transform: CSS.Transform.toString(transform), transition, zIndex: isDragging ? 2 : undefined };
  return (
    <li
      ref={setNodeRef}
      style={style}
      className={`skin-row${selected ? " skin-row--selected" : ""}${isDragging ? " skin-row--dragging" : ""}`}
      data-file-path={skin.file_path}
      aria-current={selected ? "true" : undefined}
      {...attributes}
      {...listeners}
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
}

interface ListProps extends Omit<RowProps, "skin" | "selected" | "renaming"> {
  skins: readonly SkinRecord[];
  shownPath: string | null;
  renaming: boolean;
  onMove: (from: number, to: number) => void;
  onDragging: (dragging: boolean) => void;
}

export const SkinList = forwardRef<HTMLUListElement, ListProps>(function SkinList({ skins, shownPath, renaming, onMove, onDragging, ...row }, ref) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { keyboardCodes: SKIN_DRAG_KEYS, coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    onDragging(false);
    if (!over || active.id === over.id) return;
    const from = skins.findIndex((skin) => skin.file_path === active.id);
    const to = skins.findIndex((skin) => skin.file_path === over.id);
    if (from !== -1 && to !== -1) onMove(from, to);
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragStart={() => onDragging(true)} onDragCancel={() => onDragging(false)} onDragEnd={onDragEnd}>
      <SortableContext items={skins.map((skin) => skin.file_path)} strategy={verticalListSortingStrategy}>
        <ul className="skin-list" id="skinList" ref={ref}>
          {skins.map((skin) => {
            const selected = skin.file_path === shownPath;
            return <SkinRow key={skin.file_path} skin={skin} selected={selected} renaming={renaming && selected} {...row} />;
          })}
        </ul>
      </SortableContext>
    </DndContext>
  );
});
