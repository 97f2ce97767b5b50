"use client";

import { WorldPackPage } from "@/components/packs/WorldPackPage";

export default function WorldPage() {
  return <WorldPackPage kind="WORLD" />;
}
