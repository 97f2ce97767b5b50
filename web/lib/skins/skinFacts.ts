// Facts read from a skin without drawing it: its model from one pixel, its resolution from the
// file's header bytes.
import type { RgbaImage } from "./png";

export type DetectedModel = "Steve" | "Alex" | "Unknown";

export const SKIN_RESOLUTIONS = ["64x64", "128x128", "256x256", "512x512", "1024x1024"] as const;
export type SkinResolution = (typeof SKIN_RESOLUTIONS)[number];

interface SkinLike {
  model?: unknown;
  geometry?: unknown;
  buffer?: unknown;
}

const isImage = (value: unknown): value is RgbaImage =>
  typeof value === "object" &&
  value !== null &&
  typeof (value as RgbaImage).width === "number" &&
  typeof (value as RgbaImage).height === "number" &&
  (value as RgbaImage).data instanceof Uint8Array;

/**
 * Column 55 of rows 20-31 is part of the classic arm and outside the slim one, so its alpha tells
 * the two models apart; a 128-pixel skin is probed at the doubled place.
 */
export function detectSkinType(value: SkinLike | RgbaImage | null | undefined, is64: boolean): DetectedModel {
  try {
    if (value == null || typeof value !== "object") return "Steve";
    const record = value as SkinLike;
    if (record.model === "slim") return "Alex";
    if (typeof record.geometry === "string") return /slim/i.test(record.geometry) ? "Alex" : "Steve";
    if (record.buffer != null && (record.buffer as { length?: number }).length !== 0) return "Steve";
    if (!isImage(value)) {
      console.warn("Invalid image object for canvas operations");
      return "Steve";
    }
    const [x, y] = is64 ? [55, 22] : [111, 44];
    if (x >= value.width || y >= value.height) return "Alex";
    return value.data[(y * value.width + x) * 4 + 3]! > 0 ? "Steve" : "Alex";
  } catch (error) {
    console.error("Error in detectSkinType:", error);
    return "Unknown";
  }
}

/** Only the width is read; skins are square. */
export function getSkinResolution(
  bytes: Uint8Array | null | undefined,
  logError?: (message: string) => void,
): SkinResolution | null {
  if (!bytes) {
    logError?.("[ERROR] [importer] [getSkinResolution] → Skin texture file not found");
    return null;
  }
  const width = imageWidth(bytes);
  return SKIN_RESOLUTIONS.find((text) => text === `${width}x${width}`) ?? null;
}

function imageWidth(bytes: Uint8Array): number {
  const u16 = (at: number) => (at + 1 < bytes.length ? (bytes[at]! << 8) | bytes[at + 1]! : -1);
  if (bytes.length >= 24 && bytes[0] === 137 && bytes[1] === 80 && bytes[2] === 78 && bytes[3] === 71) {
    return ((bytes[16]! << 24) | (bytes[17]! << 16) | (bytes[18]! << 8) | bytes[19]!) >>> 0;
  }
  if (bytes[0] === 255 && bytes[1] === 216) {
    let at = 2;
    while (at < bytes.length && bytes[at] === 255) {
      const marker = bytes[at + 1] ?? -1;
      const isFrame = marker >= 192 && marker <= 207 && marker !== 196 && marker !== 200 && marker !== 204;
      if (isFrame) return Math.max(u16(at + 7), 0);
      const length = u16(at + 2);
      if (length < 2) return 0;
      at += 2 + length;
    }
  }
  return 0;
}
