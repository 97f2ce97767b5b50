export default function TexturePackPage() {
  return <main data-page="texture-pack" />;
}
