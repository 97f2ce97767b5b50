"use client";

// The upload control of every art slot: a button with a plus sign that takes dropped files or
// opens the file dialog, and hands the images it accepts to its caller.
import { Files, Plus } from "lucide-react";
import { useEffect, useRef, useState, type DragEvent, type ReactNode } from "react";
import { canvasBackend } from "@/lib/art/canvasBackend";
import { convertPsdToJpeg } from "@/lib/art/psd";
import { useAppStore } from "@/stores/appStore";
import { acceptAttribute, acceptDroppedFiles } from "@/lib/art/dropFiles";
import "./FileDropzone.css";

export interface FileDropzoneProps {
  /** The file field's id, so a button elsewhere can open this zone's dialog. */
  id: string;
  formats: readonly string[];
  onUploadAction: (files: File[]) => void | Promise<unknown>;
  openDialogOnClick?: boolean;
  className?: string;
  label?: string;
  children?: ReactNode;
}

// While any zone is on screen, a file dropped beside one must not make the web view open it.
let zonesOnScreen = 0;
const ignoreStrayFiles = (event: Event) => event.preventDefault();

function useWindowIgnoresDroppedFiles(): void {
  useEffect(() => {
    if (zonesOnScreen++ === 0) {
      window.addEventListener("dragover", ignoreStrayFiles);
      window.addEventListener("drop", ignoreStrayFiles);
    }
    return () => {
      if (--zonesOnScreen === 0) {
        window.removeEventListener("dragover", ignoreStrayFiles);
        window.removeEventListener("drop", ignoreStrayFiles);
      }
    };
  }, []);
}

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");

export function FileDropzone({
  id,
  formats,
  onUploadAction,
  openDialogOnClick = true,
  className,
  label,
  children,
}: FileDropzoneProps) {
  const t = useAppStore((state) => state.t);
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  useWindowIgnoresDroppedFiles();

  async function take(files: File[]): Promise<void> {
    if (files.length === 0) return;
    const { notify, t: translate } = useAppStore.getState();
    const { accepted, psdFailures } = await acceptDroppedFiles(files, formats, (file) =>
      convertPsdToJpeg(canvasBackend, file),
    );
    for (let shown = 0; shown < psdFailures; shown++) notify.error(translate("bw.psdImportError"));
    if (accepted.length > 0) await onUploadAction(accepted);
    else notify.error(translate("bw.fileCompatibleError") + formats.join(", "));
  }

  const openDialog = () => input.current?.click();

  return (
    <div
      className={["file-dropzone", over ? "is-over" : "", className ?? ""].filter(Boolean).join(" ")}
      role="button"
      tabIndex={0}
      aria-label={label ?? t("project.views.art.dropFiles")}
      data-dropzone={id}
      onClick={openDialogOnClick ? openDialog : undefined}
      onKeyDown={(event) => {
        if (openDialogOnClick && (event.key === "Enter" || event.key === " ")) {
          event.preventDefault();
          openDialog();
        }
      }}
      onDragEnter={(event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        setOver(true);
      }}
      onDragOver={(event) => {
        if (carriesFiles(event)) event.preventDefault();
      }}
      onDrop={(event) => {
        event.preventDefault();
        event.stopPropagation();
        setOver(false);
        void take(Array.from(event.dataTransfer?.files ?? []));
      }}
    >
      {children ?? <Plus className="file-dropzone__plus" size={40} aria-hidden />}
      {over && (
        <div className="file-dropzone__overlay" onDragLeave={() => setOver(false)}>
          <Files size={40} aria-hidden />
        </div>
      )}
      <input
        ref={input}
        id={id}
        type="file"
        multiple
        hidden
        accept={acceptAttribute(formats)}
        onClick={(event) => event.stopPropagation()}
        onChange={(event) => {
          const files = Array.from(event.target.files ?? []);
          // The same file may be chosen again after it was refused.
          event.target.value = "";
          void take(files);
        }}
      />
    </div>
  );
}
