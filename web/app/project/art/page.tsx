export default function ArtPage() {
  return <main data-page="art" />;
}
