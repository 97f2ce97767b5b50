// Which store screenshot was made from which marketing screenshot. The two share a pair id, given
// when the marketing screenshot is uploaded: each list is ordered on its own, so where an entry
// stands says nothing of its partner. Projects saved before the ids kept the two lists in step and
// paired them by place; their screenshots get ids, by that place, before one list moves alone.

export interface ShotLists<T> {
  marketingArts: readonly T[];
  storeArts: readonly T[];
}

function pairIdOf(art: object | null | undefined): string | undefined {
  const id = art ? (art as { pair_id?: unknown }).pair_id : undefined;
  return typeof id === "string" && id !== "" ? id : undefined;
}

/** The index of the store screenshot made from the marketing screenshot at `index`, or -1. */
export function storeShotOf<T extends object>(lists: ShotLists<T>, index: number): number {
  const marketing = lists.marketingArts[index];
  if (!marketing) return -1;
  const id = pairIdOf(marketing);
  if (id !== undefined) return lists.storeArts.findIndex((shot) => pairIdOf(shot) === id);
  const atPlace = lists.storeArts[index];
  return atPlace && pairIdOf(atPlace) === undefined ? index : -1;
}

/**
 * The lists with every marketing screenshot holding a pair id: one without takes a new id, and so
 * does the store screenshot it was paired with by place. Answers lists of the same entries when every
 * marketing screenshot already had one, as new arrays.
 */
export function withPairIds<T extends object>(
  lists: ShotLists<T>,
  newId: () => string,
): { marketingArts: T[]; storeArts: T[] } {
  if (lists.marketingArts.every((shot) => pairIdOf(shot) !== undefined))
    return { marketingArts: [...lists.marketingArts], storeArts: [...lists.storeArts] };
  const storeArts = [...lists.storeArts];
  const marketingArts = lists.marketingArts.map((shot, index) => {
    if (pairIdOf(shot) !== undefined) return shot;
    const pair_id = newId();
    const partner = storeShotOf(lists, index);
    if (partner !== -1) storeArts[partner] = { ...storeArts[partner]!, pair_id } as T;
    return { ...shot, pair_id } as T;
  });
  return { marketingArts, storeArts };
}
