import { ArtPage } from "@/components/art/ArtPage";

export default function ArtRoute() {
  return <ArtPage />;
}
