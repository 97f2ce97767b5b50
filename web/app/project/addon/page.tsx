export default function AddonPage() {
  return <main data-page="addon" />;
}
