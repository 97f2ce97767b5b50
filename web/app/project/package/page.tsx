export default function PackagePage() {
  return <main data-page="package" />;
}
