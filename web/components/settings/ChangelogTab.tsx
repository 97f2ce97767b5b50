"use client";

import Markdown, { type Components } from "react-markdown";
import remarkEmoji from "remark-emoji";
import remarkGfm from "remark-gfm";
import { cleanChangelogBody, isCurrentRelease, visibleChangelogs } from "@/lib/settings/changelog";
import { useAppStore } from "@/stores/appStore";

// Release notes come from outside: links and pictures are shown as their text only, and raw
// HTML in them is dropped rather than rendered.
const COMPONENTS: Components = {
  a: ({ children }) => <>{children}</>,
  img: ({ alt }) => <>{alt ?? ""}</>,
  p: ({ children }) => (typeof children === "string" && children.trim() === "" ? null : <p>{children}</p>),
};

export function ChangelogTab({ appVersion }: { appVersion: string }) {
  const t = useAppStore((state) => state.t);
  const changelogs = useAppStore((state) => state.changelogs);
  return (
    <div>
      <h3>{t("settings.changelog")}</h3>
      {visibleChangelogs(changelogs).map((entry, index) => (
        // Tags come from outside and may repeat or be empty; the place in the list is unique.
        <article key={`${index}:${entry.tag_name}`} className="changelog">
          <header>
            <h4>{entry.name}</h4>
            <span className={isCurrentRelease(entry.tag_name, appVersion) ? "badge badge--current" : "badge"}>
              {entry.tag_name}
            </span>
          </header>
          <Markdown remarkPlugins={[remarkGfm, remarkEmoji]} skipHtml components={COMPONENTS}>
            {cleanChangelogBody(entry.body)}
          </Markdown>
        </article>
      ))}
    </div>
  );
}
