import { describe, expect, it } from "vitest";
import { cleanChangelogBody, isCurrentRelease, visibleChangelogs } from "./changelog";

describe("changelog", () => {
  it("shows entries from 2023-05-20T00:00:30Z on", () => {
    const entry = (published_at: string) => ({ name: published_at, tag_name: "v1", published_at, body: "" });
    expect(visibleChangelogs([entry("2023-05-20T00:00:29Z"), entry("2023-05-20T00:00:30Z"), entry("2024-01-01T00:00:00Z")]).map((e) => e.name)).toEqual([
      "2023-05-20T00:00:30Z",
      "2024-01-01T00:00:00Z",
    ]);
  });

  it("removes commit and pull-request references and the contributors section", () => {
    const body = "## Fixes\n- saving works ([abc1234](https://x.test/c/abc1234)) [#12](https://x.test/p/12)\n\n## Contributors\n@someone\n@other\n\n## After\nkept";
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
