import { SkinPackPage } from "@/components/skins/SkinPackPage";

export default function SkinPackRoute() {
  return <SkinPackPage />;
}
