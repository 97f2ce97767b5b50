import { afterEach, describe, expect, it } from "vitest";
import { toast } from "sonner";
import { sonnerNotifier } from "./notify";

afterEach(() => toast.dismiss());

describe("a toast that takes the place of another by its id", () => {
  it("shows only what it says itself, not the description and time limit of the one it replaces", () => {
    sonnerNotifier.loading("Downloading update", {
      id: "update-download-toast",
      description: "100%",
      duration: Infinity,
      closeButton: true,
    });
    sonnerNotifier.success("Download complete", { id: "update-download-toast", duration: 3000 });
    const shown = toast.getToasts().filter((entry) => entry.id === "update-download-toast") as {
      description?: unknown;
      closeButton?: boolean;
    }[];
    expect(shown).toHaveLength(1);
    expect(shown[0]).toMatchObject({ title: "Download complete", type: "success", duration: 3000 });
    expect(shown[0]!.description).toBeUndefined();
    expect(shown[0]!.closeButton).toBeUndefined();
  });
});
