// The shell refuses any service command its permission table does not list, so a name added
// here without its line in the table fails only when a creator first reaches that page.
import { describe, expect, it } from "vitest";
import permissions from "../../../config/permissions.json";
import * as names from "./names";

const allowed: Record<string, readonly string[]> = permissions.commands;

function serviceCommands(): string[] {
  const groups = Object.entries(names).filter(([group]) => group !== "COMMANDS" && group !== "EVENTS");
  return groups.flatMap(([, group]) => Object.values(group as Record<string, string>));
}

describe("service command names", () => {
  it("are all granted by the permission table", () => {
    const commands = serviceCommands();
    expect(commands.length).toBeGreaterThan(0);
    const missing = commands.filter((name) => {
      const match = /^plugin:([^|]+)\|(.+)$/.exec(name);
      return !match || !(allowed[match[1]!] ?? []).includes(match[2]!);
    });
    expect(missing).toEqual([]);
  });

  it("name the application's own commands without the service prefix the table governs", () => {
    expect(Object.values(names.COMMANDS).filter((name) => name.startsWith("plugin:"))).toEqual([]);
  });
});
