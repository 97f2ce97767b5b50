import { act, cleanup, render } from "@testing-library/react";
import { toast, Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useToastWarmUp, WARM_UP_DELAY_MS, WARM_UP_FALLBACK_MS, WARM_UP_TOAST } from "./toastWarmUp";

function Host() {
  useToastWarmUp();
  return <Toaster />;
}

const warmUpToasts = () => document.querySelectorAll(`[data-sonner-toast].${WARM_UP_TOAST}`).length;
// Without frames the toast list draws nothing, not even a toast leaving: what it holds is asked.
const warmUpHeld = () => toast.getToasts().some((held) => held.id === WARM_UP_TOAST);

// In steps, so that the toast list's own timers and the page's updates take turns as they would.
async function advance(ms: number): Promise<void> {
  for (let passed = 0; passed < ms; passed += 10) await act(async () => vi.advanceTimersByTimeAsync(10));
}

// What the toast list takes to let a dismissed toast leave the page.
const LEAVING_MS = 300;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the toast drawn at the start", () => {
  it("is drawn once after the start and goes two frames later", async () => {
    render(<Host />);
    await advance(WARM_UP_DELAY_MS - 10);
    expect(warmUpToasts()).toBe(0);
    await advance(20);
    expect(warmUpToasts()).toBe(1);
    await advance(2 * 16 + LEAVING_MS);
    expect(warmUpToasts()).toBe(0);
  });

  // A window minimised at the start draws no frames; a toast left in the stack would push every
  // later one out of its place.
  it("goes even when no frame is drawn", async () => {
    vi.stubGlobal("requestAnimationFrame", () => 0);
    render(<Host />);
    await advance(WARM_UP_DELAY_MS + 10);
    expect(warmUpHeld()).toBe(true);
    await advance(WARM_UP_FALLBACK_MS + 20);
    expect(warmUpHeld()).toBe(false);
  });
});
