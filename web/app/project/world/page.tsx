export default function WorldPage() {
  return <main data-page="world" />;
}
