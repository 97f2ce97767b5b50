import { PackTypeSelection } from "@/components/home/PackTypeSelection";

export default function HomePage() {
  return <PackTypeSelection />;
}
