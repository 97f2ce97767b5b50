"use client";

// The frame every dialog of the interface is drawn in: a dimmed layer, a centred box, an optional heading row.
import { Dialog } from "radix-ui";
import { X } from "lucide-react";
import type { ReactNode } from "react";

export type ModalSize = "sm" | "md" | "lg" | "xl" | "2xl" | "full";

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** The single blank " " hides the heading row's text. */
  title?: string;
  children?: ReactNode;
  size?: ModalSize;
  className?: string;
  showCloseButton?: boolean;
  /** Whether Escape and a press outside the box close the dialog. */
  closeOnClickOutside?: boolean;
  closeLabel?: string;
}

export function Modal({
  isOpen,
  onClose,
  title,
  children,
  size = "md",
  className,
  showCloseButton = true,
  closeOnClickOutside = true,
  closeLabel = "Close",
}: ModalProps) {
  const hasTitle = title !== undefined && title !== " ";
  const showHeading = hasTitle || showCloseButton;
  const ignoreUnless = (event: Event) => {
    if (!closeOnClickOutside) event.preventDefault();
  };
  return (
    <Dialog.Root open={isOpen} onOpenChange={(open) => !open && closeOnClickOutside && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content
          className={["modal", "modal-frame", `modal-frame--${size}`, className].filter(Boolean).join(" ")}
          aria-describedby={undefined}
          onEscapeKeyDown={ignoreUnless}
          onPointerDownOutside={ignoreUnless}
          onInteractOutside={ignoreUnless}
        >
          {hasTitle ? (
            <Dialog.Title className="modal-frame__title">{title}</Dialog.Title>
          ) : (
            <Dialog.Title className="visually-hidden">{closeLabel}</Dialog.Title>
          )}
          {showHeading && (
            <div className="modal-frame__heading">
              {showCloseButton && (
                <button type="button" className="icon-button" aria-label={closeLabel} onClick={onClose}>
                  <X size={18} />
                </button>
              )}
            </div>
          )}
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
