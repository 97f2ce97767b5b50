// Which files a drop zone hands on: layered files turned into JPEG images, and images whose name
// and the type the web view reports agree with the zone's formats.
import { extensionOf } from "@/lib/art/uploadRules";

const TYPE_OF_EXTENSION: Record<string, string> = { png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg" };

export interface DroppedFiles {
  accepted: File[];
  /** Layered files that could not be turned into an image, each worth a toast of its own. */
  psdFailures: number;
}

/** The zone's files in the order they came; `convertPsd` turns a layered file into a JPEG file or fails. */
export async function acceptDroppedFiles(
  files: Iterable<File>,
  formats: readonly string[],
  convertPsd: (file: File) => Promise<File>,
): Promise<DroppedFiles> {
  const wanted = new Set(formats.map((format) => format.toLowerCase()));
  const result: DroppedFiles = { accepted: [], psdFailures: 0 };
  for (const file of files) {
    const extension = extensionOf(file.name);
    if (extension === "psd") {
      try {
        result.accepted.push(await convertPsd(file));
      } catch {
        result.psdFailures++;
      }
      continue;
    }
    if (wanted.has(extension) && TYPE_OF_EXTENSION[extension] === file.type) result.accepted.push(file);
  }
  return result;
}

/** The accept list of the zone's file field: every format and PSD, each with its leading full stop. */
export function acceptAttribute(formats: readonly string[]): string {
  return [...new Set([...formats.map((format) => format.toLowerCase()), "psd"])]
    .map((format) => "." + format)
    .join(",");
}
