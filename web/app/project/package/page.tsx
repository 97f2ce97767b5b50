import { PackagePage } from "@/components/package/PackagePage";

export default function Page() {
  return <PackagePage />;
}
