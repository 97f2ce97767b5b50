// Looks a dotted key up in a dictionary tree and fills its "{{name}}" placeholders.

export type Dictionary = { [key: string]: string | Dictionary };

export const AVAILABLE_LANGUAGES = ["en", "es", "fr"] as const;
export type LanguageCode = (typeof AVAILABLE_LANGUAGES)[number];

export const LANGUAGE_LABELS: Record<LanguageCode, string> = { en: "English", es: "Español", fr: "Français" };

export function isLanguageCode(value: unknown): value is LanguageCode {
  return typeof value === "string" && (AVAILABLE_LANGUAGES as readonly string[]).includes(value);
}

/** A key without a text (missing, or naming a group) answers the key itself. */
export function translate(messages: Dictionary, key: string, values?: Record<string, string | number>): string {
  let node: string | Dictionary | undefined = messages;
  for (const part of key.split(".")) {
    if (node === undefined || typeof node === "string" || !Object.hasOwn(node, part)) return key;
    node = node[part];
  }
  if (typeof node !== "string") return key;
  let text = node;
  for (const [name, value] of Object.entries(values ?? {})) text = text.split(`{{${name}}}`).join(String(value));
  return text;
}

/** Each dictionary is its own chunk, fetched the first time its language is needed. */
export async function loadDictionary(code: string): Promise<Dictionary> {
  switch (code) {
    case "en":
      return (await import("@/dictionaries/en.json")).default as Dictionary;
    case "es":
      return (await import("@/dictionaries/es.json")).default as Dictionary;
    case "fr":
      return (await import("@/dictionaries/fr.json")).default as Dictionary;
    default:
      throw new Error(`no dictionary for ${code}`);
  }
}

/** The language taken from the system's locale when the settings name none. */
export function languageFromLocale(locale: string | null | undefined): LanguageCode {
  const head = typeof locale === "string" ? locale.split("-")[0] : undefined;
  return isLanguageCode(head) ? head : "en";
}
