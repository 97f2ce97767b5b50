"use client";

import { TexturePackPage } from "@/components/packs/TexturePackPage";

export default function Page() {
  return <TexturePackPage />;
}
