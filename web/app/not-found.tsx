import type { Metadata } from "next";

export const metadata: Metadata = { title: "404: This page could not be found." };

export default function NotFound() {
  return (
    <main
      style={{
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        height: "100%",
      }}
    >
      <h1 style={{ fontSize: "6rem", margin: 0 }}>404</h1>
      <p>This page could not be found.</p>
    </main>
  );
}
