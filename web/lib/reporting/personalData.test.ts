import { describe, expect, it } from "vitest";
import table from "../../../tests/reporting/personal_data_cases.json";
import { scrubText, scrubValue } from "./personalData";

// The native scrubber's test reads the same table, so the two sides take out the same things.
// The machine's name is taken out on the native side alone: the page is never told it.
const cases = table.cases
  .filter((row) => !("machineName" in row))
  .map((row): [string, string, string] => [row.name, row.text, row.scrubbed]);
const rules = { homeFolder: table.homeFolder };

describe("personal data in the interface's reports", () => {
  it.each(cases)("%s", (_name, text, scrubbed) => {
    expect(scrubText(text, rules)).toBe(scrubbed);
    // Applying the rules again changes nothing: the native side does.
    expect(scrubText(scrubbed, rules)).toBe(scrubbed);
  });

  it("takes the home folder out only as whole path components, and none when it is unknown", () => {
    expect(scrubText("/srv/people/alicex/a /mnt/srv/people/alice/b", rules)).toBe(
      "/srv/people/alicex/a /mnt/srv/people/alice/b",
    );
    expect(scrubText("/srv/people/alice", { homeFolder: "/srv/people/alice/" })).toBe("~");
    for (const homeFolder of ["", "/"]) expect(scrubText("/x/y /home/g/", { homeFolder })).toBe("/x/y /home/[user]/");
  });

  it("scrubs texts and member names at any depth and keeps other values", () => {
    const value = { "/home/bob/p": ["bob@example.org", 3, null, true], nested: { deeper: { path: "/media/bob/x" } } };
    expect(scrubValue(value, rules)).toEqual({
      "/home/[user]/p": ["[email]", 3, null, true],
      nested: { deeper: { path: "/media/[user]/x" } },
    });
  });
});
