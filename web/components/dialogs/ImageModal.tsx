"use client";

// The large preview of an image, with zoom and, for a list, numbered buttons and arrow keys.
import { X } from "lucide-react";
import { useEffect, useState, type PointerEvent } from "react";
import { useAppStore } from "@/stores/appStore";
import { Modal } from "./Modal";

export interface ImageModalProps {
  imageSrc?: string;
  optionalImageList?: string[];
  onClose: () => void;
}

/** Where a pointer sits over the image's box, in per cent; the vertical origin stops at 80 so the zoomed image keeps its lower part in view. */
export function zoomOrigin(
  pointer: { x: number; y: number },
  box: { left: number; top: number; width: number; height: number },
): { x: number; y: number } {
  const share = (offset: number, size: number) => (size > 0 ? Math.max(0, (offset / size) * 100) : 50);
  return {
    x: Math.min(100, share(pointer.x - box.left, box.width)),
    y: Math.min(80, share(pointer.y - box.top, box.height)),
  };
}

function startPosition(imageSrc: string | undefined, list: string[] | undefined): number {
  if (!list || imageSrc === undefined) return 0;
  return Math.max(0, list.indexOf(imageSrc));
}

export function ImageModal({ imageSrc, optionalImageList, onClose }: ImageModalProps) {
  const t = useAppStore((state) => state.t);
  const list = optionalImageList && optionalImageList.length > 0 ? optionalImageList : undefined;
  const [position, setPosition] = useState(() => startPosition(imageSrc, list));
  const [zoomed, setZoomed] = useState(false);
  const [origin, setOrigin] = useState({ x: 50, y: 50 });
  // Set once the user moves through the list, so an address outside the list gives way to the list.
  const [browsed, setBrowsed] = useState(false);
  const [opened, setOpened] = useState({ imageSrc, list });

  // A new address or list while open starts from its own position.
  if (opened.imageSrc !== imageSrc || opened.list !== list) {
    setOpened({ imageSrc, list });
    setPosition(startPosition(imageSrc, list));
    setBrowsed(false);
  }
  const inList = list !== undefined && imageSrc !== undefined && list.includes(imageSrc);
  const shown = list && (inList || browsed) ? list[position] : imageSrc;

  const close = () => {
    setZoomed(false);
    onClose();
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        setZoomed(false);
        onClose();
      } else if (list && event.key === "ArrowRight") {
        setBrowsed(true);
        setPosition((at) => Math.min(list.length - 1, at + 1));
      } else if (list && event.key === "ArrowLeft") {
        setBrowsed(true);
        setPosition((at) => Math.max(0, at - 1));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [list, onClose]);

  const follow = (event: PointerEvent<HTMLDivElement>) => {
    if (!zoomed) return;
    setOrigin(zoomOrigin({ x: event.clientX, y: event.clientY }, event.currentTarget.getBoundingClientRect()));
  };

  return (
    <Modal
      isOpen
      onClose={close}
      title=" "
      size="xl"
      showCloseButton={false}
      className="image-preview"
      closeLabel={t("windowBar.files.close")}
    >
      <button
        type="button"
        className="round-close image-preview__close"
        aria-label={t("windowBar.files.close")}
        onClick={close}
      >
        <X size={16} />
      </button>
      <div className="image-preview__area" data-testid="image-area" onPointerMove={follow}>
        {shown && (
          <img
            src={shown}
            alt=""
            width={1920}
            height={1080}
            className={zoomed ? "is-zoomed" : ""}
            style={{ transform: zoomed ? "scale(2)" : "scale(1)", transformOrigin: `${origin.x}% ${origin.y}%` }}
            onClick={() => setZoomed((value) => !value)}
          />
        )}
      </div>
      {list && (
        <div className="image-preview__numbers">
          {list.map((address, index) => (
            <button
              key={`${index}-${address}`}
              type="button"
              aria-pressed={index === position}
              className={index === position ? "is-current" : ""}
              onClick={() => {
                setBrowsed(true);
                setPosition(index);
                setZoomed(false);
              }}
            >
              {index + 1}
            </button>
          ))}
        </div>
      )}
    </Modal>
  );
}
