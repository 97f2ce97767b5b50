// The language in use, its dictionary and the translation function.
import { loadDictionary, translate, type Dictionary, type LanguageCode } from "@/lib/i18n/translate";
import type { Slice } from "./types";

export interface LanguageSlice {
  language: LanguageCode | string;
  messages: Dictionary;
  isLanguageLoaded: boolean;
  t: (key: string, values?: Record<string, string | number>) => string;
  changeLanguage: (code: string, save?: boolean) => Promise<void>;
}

const translator = (messages: Dictionary) => (key: string, values?: Record<string, string | number>) =>
  translate(messages, key, values);

export const createLanguageSlice: Slice<LanguageSlice> = (deps) => (set, get) => ({
  language: "en",
  messages: {},
  isLanguageLoaded: false,
  t: translator({}),
  changeLanguage: async (code, save = true) => {
    if (get().isLanguageLoaded && code === get().language) return;
    let messages: Dictionary;
    try {
      messages = await loadDictionary(code);
    } catch {
      void deps.logger.warn("Loading Default Messages for EN_US");
      messages = await loadDictionary("en");
    }
    // A new translator on every change makes every component that reads `t` render again.
    set({ language: code, messages, t: translator(messages), isLanguageLoaded: true });
    if (save) await get().saveSettings();
  },
});
