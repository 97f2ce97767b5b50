// Keeping personal data out of the interface's reports before they leave the page: the home
// folder, login names in home and removable-drive paths, and e-mail addresses, in every text and
// member name. The native side applies the same rules (and removes the machine's name, which
// the page is never told) to every report again before it is sent.

export const HOME_REPLACEMENT = "~";
export const LOGIN_REPLACEMENT = "[user]";
export const EMAIL_REPLACEMENT = "[email]";

export interface PersonalDataRules {
  /** Absolute; empty or "/" replaces nothing of its own. */
  homeFolder: string;
}

// Folders whose next component is a login name ("/run/media/<login>/" holds "/media/").
const LOGIN_PARENTS = ["/home/", "/media/"];

// Characters that continue a file or login name; anything else ends one.
const continuesName = (c: string | undefined) => c !== undefined && /[A-Za-z0-9._\-$@+~\u0080-\uffff]/.test(c);
const LOGIN_END = new Set("/\\ \t\n\r\"'`:;,()<>[]{}?#&=|*");

function withoutTrailingSlashes(path: string): string {
  return path.length > 1 ? path.replace(/(?<=.)\/+$/, "") : path;
}

function replaceHomeFolder(text: string, home: string): string {
  if (home.length < 2 || !home.startsWith("/")) return text;
  let out = "";
  let from = 0;
  for (let at = text.indexOf(home); at >= 0; at = text.indexOf(home, at + 1)) {
    const end = at + home.length;
    if (at < from || continuesName(text[at - 1]) || continuesName(text[end])) continue;
    out += text.slice(from, at) + HOME_REPLACEMENT;
    from = end;
  }
  return out + text.slice(from);
}

function replaceLoginNames(text: string, parent: string): string {
  let out = "";
  let from = 0;
  for (let at = text.indexOf(parent); at >= 0; at = text.indexOf(parent, from)) {
    const nameStart = at + parent.length;
    let nameEnd = nameStart;
    while (nameEnd < text.length && !LOGIN_END.has(text[nameEnd]!)) nameEnd++;
    out += text.slice(from, nameStart);
    from = nameStart;
    if (nameEnd > nameStart) {
      out += LOGIN_REPLACEMENT;
      from = nameEnd;
    }
  }
  return out + text.slice(from);
}

// The domain's last label has two letters or more, so that "app@1.0.8" and "key@127.0.0.1" are
// not taken for addresses; the user part of a web address ("https://key@host") is not one either.
const EMAIL =
  /(?<![A-Za-z0-9._%+-])(?<!\/\/)[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}(?![A-Za-z0-9-])/g;

export function scrubText(text: string, rules: PersonalDataRules): string {
  let scrubbed = replaceHomeFolder(text, withoutTrailingSlashes(rules.homeFolder));
  for (const parent of LOGIN_PARENTS) scrubbed = replaceLoginNames(scrubbed, parent);
  return scrubbed.replace(EMAIL, EMAIL_REPLACEMENT);
}

/** Every text and member name of `value`, at any depth; other values are kept as they are. */
export function scrubValue(value: unknown, rules: PersonalDataRules): unknown {
  if (typeof value === "string") return scrubText(value, rules);
  if (Array.isArray(value)) return value.map((member) => scrubValue(member, rules));
  if (value !== null && typeof value === "object") {
    const copy: Record<string, unknown> = {};
    for (const [key, member] of Object.entries(value)) copy[scrubText(key, rules)] = scrubValue(member, rules);
    return copy;
  }
  return value;
}
