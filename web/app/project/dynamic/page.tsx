"use client";

import { WorldPackPage } from "@/components/packs/WorldPackPage";

export default function DynamicWorldPage() {
  return <WorldPackPage kind="DYNAMIC_WORLD" />;
}
