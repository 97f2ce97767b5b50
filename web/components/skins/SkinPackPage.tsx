"use client";

// The skin-pack page: the skin list with its import button, the 3D viewer and the form that names
// the pack and each skin and sets its model and price.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type DragEvent } from "react";
import { getDefaultTextLanguage } from "@/lib/project/naming";
import type { SkinRecord } from "@/lib/project/model";
import type { SkinViewer } from "skinview3d";
import { ALEX_SKIN, STEVE_SKIN } from "@/lib/skins/defaultSkins";
import {
  SKIN_INPUT_ACCEPT,
  freeSkinRefused,
  isDefaultSkin,
  listScrollOffset,
  moveSkin,
  packNameError,
  pageKeyAction,
  parsePackVersion,
  skinAfterDelete,
  skinKey,
  skinNameError,
  steppedIndex,
  versionError,
  versionText,
} from "@/lib/skins/skinPage";
import {
  INITIAL_VIEW,
  pressViewButton,
  viewButtonsEnabled,
  type PosableSkin,
  type ViewSwitches,
} from "@/lib/skins/viewerPose";
import { decodedImages, latestOnly } from "@/lib/skins/viewerDrawing";
import { useAppStore } from "@/stores/appStore";
import { usePageSave } from "@/components/packs/usePageSave";
import { importSkinFiles } from "./importSkins";
import { SkinList } from "./SkinList";
import { SkinViewerCanvas, type ShownViewer } from "./SkinViewerCanvas";
import "./skinPage.css";

export const BACKGROUND_SWATCHES = ["#FFFFFF", "#40B4D2", "#24326A", "#000000"] as const;

const NON_TEXT_INPUTS = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "image"]);

export function isTextField(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  if (element instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(element.type);
  return (element as HTMLElement).isContentEditable === true;
}

const dialogOpen = () => document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;

/** The page's width value, from which the viewer's size follows. */
const pageWidth = () => 0.202 * window.innerWidth + 30;
const viewerSize = () =>
  typeof window === "undefined"
    ? { width: 300, height: 400 }
    : { width: Math.round(1.3 * pageWidth()), height: Math.round(0.65 * window.innerHeight) };

function useWindowSize() {
  const [size, setSize] = useState(viewerSize);
  useEffect(() => {
    const resize = () => setSize(viewerSize());
    window.addEventListener("resize", resize);
    return () => window.removeEventListener("resize", resize);
  }, []);
  return size;
}

// One address per picked file, however often the viewer is drawn: addresses made on every render
// would hold their files in memory until the page is closed.
const pickedFileUrls = new WeakMap<Blob, string>();

function pickedFileUrl(file: Blob): string {
  let url = pickedFileUrls.get(file);
  if (url === undefined) {
    url = URL.createObjectURL(file);
    pickedFileUrls.set(file, url);
  }
  return url;
}

/** A texture decoded off the page's thread, as the viewer's own loading asks for it. */
function decodedTexture(url: string): Promise<HTMLImageElement> {
  const image = document.createElement("img");
  image.crossOrigin = "anonymous";
  image.src = url;
  return image.decode().then(() => image);
}

/** Calls back once the next frame has been painted. */
function afterNextPaint(callback: () => void): void {
  requestAnimationFrame(() => setTimeout(callback, 0));
}

/** The texture the viewer shows for a skin: its image, else its picked file, else the default one. */
function textureOf(skin: SkinRecord): string | null {
  if (skin.url_blob_path === STEVE_SKIN.url_blob_path) return STEVE_SKIN.url_blob_path;
  if (skin.url_blob_path === ALEX_SKIN.url_blob_path) return ALEX_SKIN.url_blob_path;
  if (skin.url_blob_path) return skin.url_blob_path;
  return skin.file instanceof Blob ? pickedFileUrl(skin.file) : null;
}

interface Errors {
  skinName?: string;
  skinPackName?: string;
  skinPackVersion?: string;
}

function Switch<V extends string>({
  label,
  options,
  value,
  onChange,
  disabled,
}: {
  label: string;
  options: readonly [V, string][];
  value: V;
  onChange: (value: V) => void;
  disabled?: boolean;
}) {
  return (
    <div className="skin-switch" role="radiogroup" aria-label={label}>
      {options.map(([option, text]) => (
        <button
          key={option}
          type="button"
          role="radio"
          aria-checked={value === option}
          className={value === option ? "skin-switch__on" : ""}
          disabled={disabled}
          onClick={() => onChange(option)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

/** A callback of one identity that calls the handler of the latest render. */
function useLatest<A extends unknown[]>(handler: (...args: A) => void): (...args: A) => void {
  const current = useRef(handler);
  useLayoutEffect(() => {
    current.current = handler;
  });
  return useCallback((...args: A) => current.current(...args), []);
}

const NO_SKINS: SkinRecord[] = [];

// The list and the viewer are drawn again only when what they show changes: a key typed into the
// pack's name or version changes neither, and drawing them again was most of that key's cost.
const ShownSkinList = memo(SkinList);
const ShownViewerCanvas = memo(SkinViewerCanvas);

export function SkinPackPage() {
  const t = useAppStore((state) => state.t);
  const skin = useAppStore((state) => state.skin);
  // The list alone: the pack's name and version are this page's own fields, read from the store once.
  const skins = useAppStore((state) => state.project?.skinPack?.skinList ?? NO_SKINS);
  const get = useAppStore.getState;
  // Names are saved while they are typed, as on the other pages: a name still in its field when the
  // application ends must be on disk.
  const onEdited = usePageSave("SkinPackPage");
  const reportFailure = useCallback(
    (failure: unknown) => useAppStore.getState().reportSaveFailure("SkinPackPage", failure),
    [],
  );

  const [shownViewer, setShownViewer] = useState<ShownViewer | null>(null);
  const viewer = shownViewer?.viewer ?? null;
  const [showLatestTexture] = useState(latestOnly<HTMLImageElement>);
  const [textures] = useState(() => decodedImages(decodedTexture));
  const prepare = useCallback(
    (record: SkinRecord) => {
      const texture = textureOf(record);
      // A texture that cannot be decoded is reported when it is shown, not when it is pointed at.
      if (texture) textures.get(texture).catch(() => undefined);
    },
    [textures],
  );
  const [view, setView] = useState<ViewSwitches>(INITIAL_VIEW);
  const [loading, setLoading] = useState(false);
  const [pageLoaded, setPageLoaded] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [errors, setErrors] = useState<Errors>({});
  const [skinName, setSkinName] = useState(skin.name);
  const [skinPackName, setSkinPackName] = useState(() => {
    const skinPack = get().project?.skinPack;
    return skinPack ? getDefaultTextLanguage(skinPack).packName : "";
  });
  const [skinPackVersion, setSkinPackVersion] = useState(() =>
    versionText(get().project?.skinPack?.manifest.header.version),
  );
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const { width, height } = useWindowSize();

  const shownDefault = isDefaultSkin(skin);
  const shownKey = skinKey(skin);
  const shownIndex = shownDefault ? -1 : skins.findIndex((entry) => skinKey(entry) === shownKey);

  const validate = useCallback(
    (fields: { skinName: string; skinPackName: string; skinPackVersion: string }) => {
      setErrors({
        skinName: isDefaultSkin(get().skin) ? undefined : skinNameError(fields.skinName),
        skinPackName: packNameError(fields.skinPackName),
        skinPackVersion: versionError(fields.skinPackVersion),
      });
    },
    [get],
  );

  useEffect(() => {
    setPageLoaded(true);
    const state = get();
    const list = state.project?.skinPack?.skinList ?? [];
    if (state.skin.url_blob_path === STEVE_SKIN.url_blob_path && list.length > 0) state.updateSkin(list[0]!);
    // Decoded while the viewer's code loads, to be drawn as soon as the viewer is made.
    prepare(get().skin);
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, [get, prepare]);

  // The form follows the shown skin when another one is shown, not while its own name is typed.
  useEffect(() => {
    setSkinName(get().skin.name);
    setErrors((old) => ({ ...old, skinName: undefined }));
  }, [shownKey, get]);

  // What the viewer last drew, so that the store catching up with a skin already drawn loads
  // nothing again.
  const drawn = useRef<{ viewer: SkinViewer; texture: string; model: SkinRecord["model"] } | null>(null);
  const draw = useCallback(
    (record: SkinRecord, into: ShownViewer): Promise<void> => {
      const texture = textureOf(record);
      if (!texture) return Promise.resolve();
      return showLatestTexture(
        () => textures.get(texture),
        (image) => {
          if (into.viewer.disposed) return;
          into.viewer.loadSkin(image, { model: record.model });
          drawn.current = { viewer: into.viewer, texture, model: record.model };
          into.redraw();
        },
      );
    },
    [showLatestTexture, textures],
  );

  const onViewer = useCallback(
    (handed: ShownViewer | null) => {
      setShownViewer(handed);
      // Drawn at once: the page's render that would start it comes only after the next frame.
      if (handed) draw(get().skin, handed).catch(() => undefined);
    },
    [draw, get],
  );

  useEffect(() => {
    if (!shownViewer) return;
    // Read from the store so that renaming (a new record with the same image) loads nothing again.
    const shown = get().skin;
    const now = drawn.current;
    if (now && now.viewer === shownViewer.viewer && now.texture === textureOf(shown) && now.model === shown.model)
      return;
    draw(shown, shownViewer).catch((failure: unknown) =>
      get().addError("[skinViewer] [loadSkin] → The skin could not be shown", failure),
    );
  }, [shownViewer, draw, skin.url_blob_path, skin.model, skin.file, get]);

  // The skins the arrow keys show next.
  useEffect(() => {
    if (shownIndex < 0) return;
    const list = get().project?.skinPack?.skinList ?? [];
    for (const next of [list[shownIndex - 1], list[shownIndex + 1]]) if (next) prepare(next);
  }, [shownIndex, prepare, get]);

  // Saved when the shown skin's own model or price changes; showing another skin changes nothing.
  const savedModelPrice = useRef<string | null>(null);
  useEffect(() => {
    if (savedModelPrice.current !== shownKey) {
      savedModelPrice.current = shownKey;
      return;
    }
    if (!isDefaultSkin(get().skin)) void get().saveProject().catch(reportFailure);
  }, [shownKey, skin.model, skin.price, get, reportFailure]);

  useEffect(() => {
    const list = listRef.current;
    if (!list || shownIndex < 0) return;
    list.scrollTo?.({ top: listScrollOffset(shownIndex, list.scrollHeight, list.clientHeight), behavior: "smooth" });
  }, [shownIndex]);

  // A skin asked for that the store does not show yet, and how it is handed to the store.
  const ahead = useRef<{ record: SkinRecord; publish: () => void } | null>(null);
  const viewerNow = useRef<ShownViewer | null>(null);
  viewerNow.current = shownViewer;
  /** Hands the skin asked for to the store now: what edits the shown skin must edit that one. */
  const settleShown = useCallback(() => ahead.current?.publish(), []);
  const show = useCallback(
    (record: SkinRecord) => {
      const publish = () => {
        if (ahead.current === pending) ahead.current = null;
        get().updateSkin(record);
        get().setEditingSkin(record);
      };
      const pending = { record, publish };
      const into = viewerNow.current;
      if (!into) {
        publish();
        return;
      }
      // The viewer draws the skin first and the store follows once that frame is painted: every
      // page that follows the store reacts to the shown skin, and with thousands of skins that work
      // before the draw kept the character waiting. A later skin asked for replaces this one.
      ahead.current = pending;
      const published = () => {
        if (ahead.current === pending) publish();
      };
      // A texture that cannot be shown is reported by the store's own attempt once it follows.
      void draw(record, into)
        .catch(() => undefined)
        .then(() => afterNextPaint(published));
    },
    [get, draw],
  );

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = pageKeyAction({
        key: event.key,
        dragging,
        inTextField: isTextField(document.activeElement),
        dialogOpen: dialogOpen(),
        renaming,
      });
      if (!action) return;
      const state = get();
      const list = state.project?.skinPack?.skinList ?? [];
      if (action === "toggleRename") {
        settleShown();
        if (isDefaultSkin(get().skin)) return;
        event.preventDefault();
        setRenaming((now) => !now);
        return;
      }
      const from = ahead.current?.record ?? state.skin;
      const current = isDefaultSkin(from) ? -1 : list.findIndex((entry) => skinKey(entry) === skinKey(from));
      const next = steppedIndex(current, list.length, action);
      if (next === null) return;
      event.preventDefault();
      show(list[next]!);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [dragging, renaming, get, show, settleShown]);

  const rename = (value: string) => {
    settleShown();
    setSkinName(value);
    const shown = get().skin;
    if (!isDefaultSkin(shown)) {
      get().updateSkin({ ...shown, name: value });
      onEdited();
    }
    if (pageLoaded) setErrors((old) => ({ ...old, skinName: skinNameError(value) }));
  };

  const endRename = () => {
    setRenaming(false);
    // The stored name may differ from the typed one (made unique or cleaned); the field shows what is kept.
    setSkinName(get().skin.name);
    onEdited();
  };

  const renameInList = useLatest(rename);
  const endRenameInList = useLatest(endRename);

  const onImport = async (files: File[]) => {
    if (files.length === 0) return;
    setLoading(true);
    let added: SkinRecord[];
    try {
      added = await importSkinFiles(files, get, () => setLoading(false));
    } finally {
      setLoading(false);
    }
    if (added.length === 0) return;
    timers.current.push(
      setTimeout(() => {
        const list = get().project?.skinPack?.skinList ?? [];
        const last = list.at(-1);
        if (!last) return;
        show(last);
        setSkinName(last.name);
        timers.current.push(setTimeout(() => validate({ skinName: last.name, skinPackName, skinPackVersion }), 200));
      }, 200),
    );
  };

  const onMove = async (from: number, to: number) => {
    const state = get();
    const project = state.project;
    if (!project?.skinPack) return;
    const moved = moveSkin(project.skinPack.skinList, project.skinPack.texts, from, to);
    state.setProject({ ...project, skinPack: { ...project.skinPack, ...moved } });
    await get().refreshSkinsJson();
    await get().saveAllData();
  };

  const moveInList = useLatest((from: number, to: number) => void onMove(from, to).catch(reportFailure));

  const onModel = (model: SkinRecord["model"]) => {
    settleShown();
    const shown = get().skin;
    if (isDefaultSkin(shown)) {
      get().updateSkin(model === "slim" ? { ...ALEX_SKIN } : { ...STEVE_SKIN });
      return;
    }
    get().updateSkin({ ...shown, model });
  };

  const onPrice = (price: SkinRecord["price"]) => {
    settleShown();
    const state = get();
    const shown = state.skin;
    if (isDefaultSkin(shown)) return;
    if (freeSkinRefused(state.project?.skinPack?.skinList ?? [], shown, price)) {
      state.notify.error(t("pack.errors.exceededMaxFreeSkins"), { id: "exceeded-max-free-skins", closeButton: true });
      return;
    }
    state.updateSkin({ ...shown, price });
  };

  const onDelete = async () => {
    settleShown();
    const state = get();
    const list = state.project?.skinPack?.skinList ?? [];
    const index = list.findIndex((entry) => skinKey(entry) === skinKey(state.skin));
    if (index === -1) return;
    await state.updateSkinFile(list[index]!, true);
    const next = skinAfterDelete(get().project?.skinPack?.skinList ?? [], index);
    get().updateSkin(next);
    get().setEditingSkin(null);
    setSkinName(next.name);
    validate({ skinName: next.name, skinPackName, skinPackVersion });
  };

  const onPackName = (value: string) => {
    setSkinPackName(value);
    const project = get().project;
    if (project?.skinPack) {
      get().setProject({
        ...project,
        skinPack: { ...project.skinPack, texts: project.skinPack.texts.map((text) => ({ ...text, packName: value })) },
      });
      onEdited();
    }
    if (pageLoaded) setErrors((old) => ({ ...old, skinPackName: packNameError(value) }));
  };

  const onPackVersion = (value: string) => {
    setSkinPackVersion(value);
    const parsed = parsePackVersion(value);
    const project = get().project;
    // A text that is no version yet keeps the last valid one in the manifest.
    if (parsed && project?.skinPack) {
      const manifest = project.skinPack.manifest;
      get().setProject({
        ...project,
        skinPack: { ...project.skinPack, manifest: { ...manifest, header: { ...manifest.header, version: parsed } } },
      });
      onEdited();
    }
    if (pageLoaded)
      setErrors((old) => ({
        ...old,
        skinPackVersion: parsed ? versionError(value) : (versionError(value) ?? "pack.errors.versionInvalid"),
      }));
  };

  const onView = (button: keyof ViewSwitches) => {
    if (!viewer) {
      setView((old) => pressViewButton(detachedModel(), old, button).view);
      return;
    }
    const change = pressViewButton(viewer.playerObject.skin as unknown as PosableSkin, view, button);
    if (change.resetCamera) viewer.resetCameraPose();
    if (change.zoom !== undefined) viewer.zoom = change.zoom;
    shownViewer?.redraw();
    setView(change.view);
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    void onImport([...event.dataTransfer.files]);
  };

  const enabled = viewButtonsEnabled(view);
  const viewButtons: [keyof ViewSwitches, string][] = [
    ["tpose", "T-Pose"],
    ["exploded", "Exploded"],
    ["bodyLayer", "Body Layer"],
    ["armorLayer", "Armor Layer"],
  ];
  const errorText = (key?: string) => (key ? <p className="skin-form__error">{t(key)}</p> : null);

  return (
    <main data-page="skin-pack" className="skin-page" onDragOver={(event) => event.preventDefault()} onDrop={onDrop}>
      <div className="skin-page__row">
        <section className="skin-page__list">
          <ShownSkinList
            ref={listRef}
            skins={skins}
            shownKey={shownDefault ? null : shownKey}
            renaming={renaming}
            renameValue={renaming ? skinName : ""}
            onSelect={show}
            onPrepare={prepare}
            onRename={renameInList}
            onRenameEnd={endRenameInList}
            onMove={moveInList}
            onDragging={setDragging}
          />
          <button type="button" className="skin-page__import" onClick={() => inputRef.current?.click()}>
            {t("pack.skin.importSkins")}
          </button>
          <input
            ref={inputRef}
            type="file"
            multiple
            hidden
            accept={SKIN_INPUT_ACCEPT}
            data-testid="skin-file-input"
            onChange={(event) => {
              const files = [...(event.target.files ?? [])];
              event.target.value = "";
              void onImport(files);
            }}
          />
        </section>
        <section className="skin-page__viewer" style={{ background: "rgb(4, 8, 37)" }}>
          <ShownViewerCanvas width={width} height={height} onViewer={onViewer} />
          {loading && <div className="skin-page__loading">{t("pack.skin.loadingSkin")}...</div>}
        </section>
        <section className="skin-page__form">
          <div className="skin-form__box">
            <label>
              {t("pack.skin.packName")}
              <input
                value={skinPackName}
                placeholder={t("pack.packAnalysis.defaultPackName")}
                onChange={(event) => onPackName(event.target.value)}
                onBlur={onEdited}
              />
            </label>
            {errorText(pageLoaded ? errors.skinPackName : undefined)}
            <label>
              {t("pack.skin.packVersion")}
              <input
                value={skinPackVersion}
                onChange={(event) => onPackVersion(event.target.value)}
                onBlur={onEdited}
              />
            </label>
            {errorText(pageLoaded ? errors.skinPackVersion : undefined)}
          </div>
          <div className="skin-form__box">
            <label>
              {t("pack.skin.characterName")}
              <input
                value={skinName}
                placeholder={t("pack.skin.characterNamePlaceholder")}
                disabled={shownDefault}
                onChange={(event) => rename(event.target.value)}
                onBlur={endRename}
              />
            </label>
            {errorText(pageLoaded ? errors.skinName : undefined)}
            <Switch
              label={t("pack.skin.characterModel")}
              options={[
                ["default", "Steve"],
                ["slim", "Alex"],
              ]}
              value={skin.model}
              onChange={onModel}
            />
            <Switch
              label={t("pack.skin.characterPrice")}
              options={[
                ["paid", "Paid"],
                ["free", "Free"],
              ]}
              value={skin.price}
              onChange={onPrice}
            />
            <button
              type="button"
              className="skin-form__delete"
              disabled={shownDefault}
              onClick={() => void onDelete().catch(reportFailure)}
            >
              {t("pack.skin.deleteSkin")}
            </button>
          </div>
          <div className="skin-form__box skin-form__views">
            {viewButtons.map(([button, label]) => (
              <button
                key={button}
                type="button"
                aria-pressed={view[button]}
                disabled={!enabled[button]}
                onClick={() => onView(button)}
              >
                {label}
              </button>
            ))}
          </div>
        </section>
      </div>
      <div className="skin-page__swatches">
        {BACKGROUND_SWATCHES.map((colour) => (
          <button
            key={colour}
            type="button"
            aria-label={colour}
            className="skin-page__swatch"
            style={{ background: colour }}
            onClick={() => {
              if (!shownViewer) return;
              shownViewer.viewer.background = colour;
              shownViewer.redraw();
            }}
          />
        ))}
      </div>
    </main>
  );
}

/** Without a viewer the switches still follow their rules; the poses have nothing to move. */
function detachedModel(): PosableSkin {
  const part = () => ({
    position: { x: 0, y: 0, z: 0 },
    rotation: { z: 0 },
    innerLayer: { visible: true },
    outerLayer: { visible: true },
  });
  return { head: part(), body: part(), leftArm: part(), rightArm: part(), leftLeg: part(), rightLeg: part() };
}
