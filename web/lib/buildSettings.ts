// Settings fixed when the web interface is built (NEXT_PUBLIC_* at export time); all unset in a
// release build.

/** A development build: Ctrl+S and the native "save_file" action save. */
export function isDevBuild(): boolean {
  return process.env.NEXT_PUBLIC_DEV_BUILD === "true";
}

/** Checks for updates on demand run unless the build turned them off. */
export function checksUpdatesOnDemand(): boolean {
  const value = process.env.NEXT_PUBLIC_CHECK_UPDATES;
  return value === undefined || value === "" || value === "true";
}
