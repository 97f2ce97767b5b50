"use client";

import { AddonPage } from "@/components/packs/AddonPage";

export default function Page() {
  return <AddonPage />;
}
