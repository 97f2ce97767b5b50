export default function SkinPackPage() {
  return <main data-page="skin-pack" />;
}
