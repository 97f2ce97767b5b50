// Runs an asynchronous step over a list with a bounded number in flight, answering in list
// order. Each file-service call waits its turn on the shell's main loop; one after another, a
// pack of thousands of files pays that wait thousands of times, while calls in flight together
// are answered together.
export async function mapBounded<T, R>(
  items: readonly T[],
  inFlight: number,
  step: (item: T, index: number) => Promise<R>,
): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await step(items[index]!, index);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, Math.min(inFlight, items.length)) }, worker));
  return results;
}
