export default function DynamicPage() {
  return <main data-page="dynamic" />;
}
