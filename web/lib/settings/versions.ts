// The rule that turns the Bedrock version list into the choices the pack forms offer.

export interface VersionChoice {
  value: string;
  label: string;
}

function numbersOf(version: string): number[] {
  const numbers: number[] = [];
  for (const part of version.split(".")) {
    const digits = /^\d+/.exec(part);
    if (digits) numbers.push(Number.parseInt(digits[0], 10));
  }
  return numbers.slice(0, 3);
}

function compare(a: number[], b: number[]): number {
  for (let index = 0; index < Math.max(a.length, b.length); index += 1) {
    const difference = (a[index] ?? 0) - (b[index] ?? 0);
    if (difference !== 0) return difference;
  }
  return 0;
}

/** Newest first, at most three numbers each, duplicates and versions above the stable one dropped. */
export function toVersionChoices(
  versions: readonly (string | VersionChoice)[] | null | undefined,
  stable?: string | null,
): VersionChoice[] {
  if (!versions || versions.length === 0) return [];
  const ceiling = stable ? numbersOf(stable) : undefined;
  const kept: number[][] = [];
  const texts = new Set<string>();
  for (const entry of versions) {
    const numbers = numbersOf(typeof entry === "string" ? entry : String(entry?.value ?? ""));
    if (numbers.length === 0) continue;
    if (ceiling && ceiling.length > 0 && compare(numbers, ceiling) > 0) continue;
    const text = numbers.join(".");
    if (texts.has(text)) continue;
    texts.add(text);
    kept.push(numbers);
  }
  return kept.sort((a, b) => compare(b, a)).map((numbers) => ({ value: numbers.join("."), label: numbers.join(".") }));
}
