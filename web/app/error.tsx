"use client";

export default function ErrorPage({ reset }: { error: Error; reset: () => void }) {
  return (
    <main style={{ display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", height: "100%" }}>
      <h1>Something went wrong.</h1>
      <button type="button" onClick={reset}>
        Try again
      </button>
    </main>
  );
}
