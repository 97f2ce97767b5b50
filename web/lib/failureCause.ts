// What a failed command or file call was about, told from its text: the native commands name the
// cause ("... (cause: disk-full)"), and the file service's failures carry the system's wording.
// The packaging and import toasts say the cause; the log keeps the whole text.
import { failureText } from "@/lib/failureText";

export type FailureCause =
  | "disk-full"
  | "read-only"
  | "permission-denied"
  | "too-large"
  | "too-deep"
  | "name-too-long"
  | "inside-tree"
  | "not-a-file"
  | "incomplete"
  | "same-target"
  | "same-pack-folder"
  | "folder-gone";

/** The toast's translation key for each cause. */
export const FAILURE_CAUSE_KEYS: { [C in FailureCause]: string } = {
  "disk-full": "failureCauses.diskFull",
  "read-only": "failureCauses.readOnly",
  "permission-denied": "failureCauses.permissionDenied",
  "too-large": "failureCauses.tooLarge",
  "too-deep": "failureCauses.tooDeep",
  "name-too-long": "failureCauses.nameTooLong",
  "inside-tree": "pack.errors.outputInsideProject",
  "not-a-file": "failureCauses.notAFile",
  incomplete: "failureCauses.incomplete",
  "same-target": "failureCauses.sameTarget",
  "same-pack-folder": "failureCauses.samePackFolder",
  "folder-gone": "failureCauses.folderGone",
};

/**
 * Where the failing file was: one of the application's own folders (a project's, the session's),
 * where the creator chose nothing and cannot choose another, or a place the creator chose (the
 * package's output file), which another choice mends.
 */
export type FailurePlace = "own" | "chosen";

const CHOSEN_PLACE_KEYS: { [C in FailureCause]?: string } = {
  "permission-denied": "failureCauses.permissionDeniedChosen",
};

/** The place a packaging command's failure was at: writing the archive is the chosen output's. */
export const placeOfArchiveFailure = (failure: unknown): FailurePlace =>
  /cannot (write|put) the archive/.test(failureText(failure)) ? "chosen" : "own";

const isCause = (text: string): text is FailureCause => Object.hasOwn(FAILURE_CAUSE_KEYS, text);

// The file service answers with the system's own descriptions (English in every build we ship).
const SYSTEM_TEXTS: [RegExp, FailureCause][] = [
  [/No space left on device|Disk quota exceeded/, "disk-full"],
  [/Read-only file system/, "read-only"],
  [/Permission denied|Operation not permitted/, "permission-denied"],
  [/File too large/, "too-large"],
  [/File name too long/, "name-too-long"],
  [/Too many levels of symbolic links/, "too-deep"],
];

// "the archive lacks NAME", "... lacks NAME and 3 more ...", "the archive holds NAME with 2 bytes, ..."
const INCOMPLETE =
  /the archive (?:lacks (.+?)(?: and \d+ more of the tree's entries)?|holds (.+?) with \d+ bytes, but the file has \d+ bytes)(?: \(cause: |$)/;

// Two entries of an unpack or copy that would land on one place, as the native side names them.
const SAME_TARGET =
  /the entries "(.+?)"(?: \(entry \d+\))? and "(.+?)"(?: \(entry \d+\))? would be written to one place/;
// Two packs routed into one folder: the native refusal of the routes, each named by its folder in the pick.
const SAME_PACK_FOLDER =
  /the routes from "(.*?)" to "(.*?)" and from "(.*?)" to "(.*?)" would put two packs into one folder/;

export interface FailureToast {
  cause: FailureCause;
  key: string;
  values?: Record<string, string>;
}

/** The cause a failure names, with what its toast says; nothing for a failure that names none. */
export function failureCause(failure: unknown, place: FailurePlace = "own"): FailureToast | undefined {
  const text = failureText(failure);
  const incomplete = INCOMPLETE.exec(text);
  if (incomplete)
    return {
      cause: "incomplete",
      key: FAILURE_CAUSE_KEYS.incomplete,
      values: { name: incomplete[1] ?? incomplete[2] ?? "" },
    };
  const same = SAME_TARGET.exec(text);
  if (same)
    return same[1] === same[2]
      ? { cause: "same-target", key: "failureCauses.sameName", values: { name: same[1]! } }
      : { cause: "same-target", key: FAILURE_CAUSE_KEYS["same-target"], values: { first: same[1]!, second: same[2]! } };
  const folders = SAME_PACK_FOLDER.exec(text);
  if (folders)
    return {
      cause: "same-pack-folder",
      key: FAILURE_CAUSE_KEYS["same-pack-folder"],
      // A pack at the pick's top has no folder of its own there: "/" names the top.
      values: { first: folders[1] || "/", second: folders[3] || "/", folder: folders[2]! },
    };
  const named = /\(cause: ([a-z-]+)\)/.exec(text)?.[1];
  const cause =
    named !== undefined && isCause(named) ? named : SYSTEM_TEXTS.find(([pattern]) => pattern.test(text))?.[1];
  if (cause === undefined) return undefined;
  return { cause, key: (place === "chosen" ? CHOSEN_PLACE_KEYS[cause] : undefined) ?? FAILURE_CAUSE_KEYS[cause] };
}

/** The toast text for a failure: its cause's, or the text of `fallbackKey` when it names none. */
export function failureToastText(
  failure: unknown,
  t: (key: string, values?: Record<string, string>) => string,
  fallbackKey: string,
  place: FailurePlace = "own",
): string {
  const known = failureCause(failure, place);
  return known ? t(known.key, known.values) : t(fallbackKey);
}

/** What went wrong, for a toast that puts it into a sentence: the cause's words, else the failure's own text. */
export function failureProblemText(
  failure: unknown,
  t: (key: string, values?: Record<string, string>) => string,
  place: FailurePlace = "own",
): string {
  const known = failureCause(failure, place);
  return known ? t(known.key, known.values) : failureText(failure);
}
