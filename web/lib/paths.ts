// Paths in the native form: the desktop build runs on Linux, where "/" is the one separator. Every
// test of whether a path lies inside a folder goes through here, so that no spelling of a path
// ("a//b", "a/./b", "a/x/../b") is judged one way in one place and another way elsewhere.

/** Joins path parts with the native separator; the desktop build runs on Linux. */
export function joinPath(...parts: string[]): string {
  // By index, not by patterns: a pack's import joins a path for each of thousands of files.
  const slash = 47;
  let joined = "";
  for (let index = 0; index < parts.length; index++) {
    const part = parts[index]!;
    if (part === "" && index > 0) continue;
    let start = 0;
    let end = part.length;
    while (index > 0 && start < end && part.charCodeAt(start) === slash) start++;
    while (end > start && part.charCodeAt(end - 1) === slash) end--;
    joined += (index > 0 ? "/" : "") + (start === 0 && end === part.length ? part : part.slice(start, end));
  }
  return joined;
}

/** The name with every "\" turned into "/"; the same string when it holds none. */
export const withForwardSlashes = (name: string) => (name.includes("\\") ? name.replaceAll("\\", "/") : name);

/**
 * The one spelling of a path, as the native side writes it: repeated and trailing separators go,
 * "." steps go, and ".." takes back the step before it. Above the root there is nothing, so a ".."
 * there stays at the root; a relative path keeps the ".." steps that lead above where it starts.
 * Nothing on disk is asked: a link is not followed.
 */
export function normalisePath(path: string): string {
  const absolute = path.startsWith("/");
  const steps: string[] = [];
  for (const step of path.split("/")) {
    if (step === "" || step === ".") continue;
    if (step !== "..") steps.push(step);
    else if (steps.length > 0 && steps[steps.length - 1] !== "..") steps.pop();
    else if (!absolute) steps.push("..");
  }
  if (absolute) return "/" + steps.join("/");
  return steps.length > 0 ? steps.join("/") : ".";
}

const stepsOf = (normal: string) => normal.split("/").filter((step) => step !== "" && step !== ".");

/**
 * Whether `path` names something strictly below `folder`, compared step by step once both are
 * normalised: "/a/bc" is not inside "/a/b", "/a/b/../c" is not inside "/a/b", and the folder
 * itself is not inside itself. A relative path is never inside an absolute folder, nor the other
 * way round, since where it starts is not known here.
 */
export function isInside(path: string, folder: string): boolean {
  const inner = normalisePath(path);
  const outer = normalisePath(folder);
  if (inner.startsWith("/") !== outer.startsWith("/")) return false;
  const innerSteps = stepsOf(inner);
  const outerSteps = stepsOf(outer);
  if (innerSteps.length <= outerSteps.length) return false;
  // Only a relative folder made of ".." steps alone can be followed by another "..", which leads further up, not in.
  if (innerSteps[outerSteps.length] === "..") return false;
  return outerSteps.every((step, index) => innerSteps[index] === step);
}
