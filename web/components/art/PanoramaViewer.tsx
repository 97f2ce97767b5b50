"use client";

// The panorama: a drop zone while there is none, else the image in a box that the creator drags
// sideways to see all of it.
import { MousePointer2 } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import type { Art } from "@/lib/art/artKinds";
import { useAppStore } from "@/stores/appStore";
import { ART_FORMATS, displaySource, openZoneDialog, showArtFailure } from "./artTexts";
import { FileDropzone } from "./FileDropzone";

/** A press moves the image 1.5 times as far as the pointer travels. */
export const DRAG_FACTOR = 1.5;

export const scrollAfterDrag = (startScroll: number, startX: number, x: number): number =>
  startScroll - DRAG_FACTOR * (x - startX);

export const middleScroll = (scrollWidth: number, clientWidth: number): number => (scrollWidth - clientWidth) / 2;

function PanoramaBox({ src }: { src: string }) {
  const t = useAppStore((state) => state.t);
  const box = useRef<HTMLDivElement>(null);
  const press = useRef<{ x: number; scroll: number } | null>(null);
  const middle = useRef(0);
  const [hintShown, setHintShown] = useState(true);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const centre = () => {
      middle.current = middleScroll(element.scrollWidth, element.clientWidth);
      element.scrollLeft = middle.current;
    };
    centre();
    // The image may lay out only once it has loaded.
    const image = element.querySelector("img");
    image?.addEventListener("load", centre, { once: true });
    return () => image?.removeEventListener("load", centre);
  }, [src]);

  useEffect(() => {
    const element = box.current;
    if (!element || !hintShown) return;
    const onScroll = () => {
      if (Math.round(element.scrollLeft) !== Math.round(middle.current)) setHintShown(false);
    };
    element.addEventListener("scroll", onScroll);
    return () => element.removeEventListener("scroll", onScroll);
  }, [hintShown]);

  const pointerX = (event: MouseEvent) => event.clientX - (box.current?.getBoundingClientRect().left ?? 0);
  const end = () => {
    press.current = null;
  };

  return (
    <div
      ref={box}
      className="panorama__box"
      data-testid="panorama-box"
      onMouseDown={(event) => {
        press.current = { x: pointerX(event), scroll: box.current?.scrollLeft ?? 0 };
      }}
      onMouseMove={(event) => {
        if (!press.current || !box.current) return;
        event.preventDefault();
        box.current.scrollLeft = scrollAfterDrag(press.current.scroll, press.current.x, pointerX(event));
      }}
      onMouseUp={end}
      onMouseLeave={end}
    >
      <img src={src} alt={t("project.views.art.panorama")} width={2000} height={300} draggable={false} />
      <div
        className={["panorama__hint", hintShown ? "" : "is-hidden"].filter(Boolean).join(" ")}
        aria-hidden={!hintShown}
      >
        <MousePointer2 size={28} aria-hidden />
        <span>{t("project.views.art.dragToMove")}</span>
      </div>
    </div>
  );
}

export function PanoramaViewer() {
  const t = useAppStore((state) => state.t);
  const panorama = useAppStore((state) => (state.project?.arts.panorama ?? null) as Art | null);
  const zoneId = "panorama-file-input";

  async function upload(files: File[]): Promise<void> {
    const result = await useAppStore.getState().onKeyArtFileChange(files, "panorama", "fileList");
    if (!result.success) showArtFailure(result);
  }

  return (
    <section className="art-row panorama" data-slot="panorama">
      <h2>{t("project.views.art.panorama")}</h2>
      {panorama ? (
        <>
          <PanoramaBox src={displaySource(panorama)} />
          <button
            type="button"
            className="art-button"
            onClick={() => void useAppStore.getState().deleteArt("panorama")}
          >
            {t("project.views.art.deletePanorama")}
          </button>
        </>
      ) : (
        <>
          <FileDropzone
            id={zoneId}
            formats={ART_FORMATS}
            onUploadAction={upload}
            className="panorama__zone"
            label={t("project.views.art.selectPanorama")}
          />
          <button type="button" className="art-button" onClick={() => openZoneDialog(zoneId)}>
            {t("project.views.art.selectPanorama")}
          </button>
        </>
      )}
    </section>
  );
}
