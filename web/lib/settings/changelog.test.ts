import { describe, expect, it } from "vitest";
import { changelogEntriesOf, cleanChangelogBody, isCurrentRelease, visibleChangelogs } from "./changelog";

describe("changelog", () => {
  it("shows entries from 2023-05-20T00:00:30Z on", () => {
    const entry = (published_at: string) => ({ name: published_at, tag_name: "v1", published_at, body: "" });
    expect(
      visibleChangelogs([
        entry("2023-05-20T00:00:29Z"),
        entry("2023-05-20T00:00:30Z"),
        entry("2024-01-01T00:00:00Z"),
      ]).map((e) => e.name),
    ).toEqual(["2023-05-20T00:00:30Z", "2024-01-01T00:00:00Z"]);
  });

  it.each<[string, unknown, unknown[]]>([
    [
      "a null body",
      [{ name: "1.0.8", tag_name: "v1.0.8", published_at: "2024-01-01T00:00:00Z", body: null }],
      [{ name: "1.0.8", tag_name: "v1.0.8", published_at: "2024-01-01T00:00:00Z", body: "" }],
    ],
    [
      "a null tag",
      [{ name: "1.0.8", tag_name: null, published_at: "2024-01-01T00:00:00Z", body: "notes" }],
      [{ name: "1.0.8", tag_name: "", published_at: "2024-01-01T00:00:00Z", body: "notes" }],
    ],
    [
      "members missing or not texts",
      [{ tag_name: 108, body: ["x"], name: "Release" }],
      [{ name: "Release", tag_name: "", published_at: "", body: "" }],
    ],
    [
      "elements that are no records, or hold no text",
      [null, "v1", 3, [], { name: null, tag_name: null, body: null }],
      [],
    ],
    ["an answer that is no list", { name: "1.0.8" }, []],
  ])("takes the service's answer with %s as texts the dialog can show", (_case, answer, entries) => {
    expect(changelogEntriesOf(answer)).toEqual(entries);
    for (const entry of changelogEntriesOf(answer)) {
      expect(() => [cleanChangelogBody(entry.body), isCurrentRelease(entry.tag_name, "1.0.8")]).not.toThrow();
    }
  });

  it("removes commit and pull-request references and the contributors section", () => {
    const body =
      "## Fixes\n- saving works ([abc1234](https://x.test/c/abc1234)) [#12](https://x.test/p/12)\n\n## Contributors\n@someone\n@other\n\n## After\nkept";
    expect(cleanChangelogBody(body)).toBe("## Fixes\n- saving works  \n\n## After\nkept");
    expect(cleanChangelogBody("text\n## Contributors\n@a")).toBe("text\n");
  });

  it.each([
    ["v1.0.8", "1.0.8", true],
    ["v1.0.8-beta.2", "1.0.8-2", true],
    ["v1.0.7", "1.0.8", false],
  ])("%s is the release of version %s: %s", (tag, version, current) => {
    expect(isCurrentRelease(tag, version)).toBe(current);
  });
});
