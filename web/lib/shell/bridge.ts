// The page bridge that the native bootstrap script puts on window.__SHELL__, and the typed calls
// over it. Everything that reaches the native side goes through this module.

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type ShellEventHandler<T = unknown> = (event: ShellEvent<T>) => void;

export type ShellArgs = Record<string, unknown>;

export type ShellBody = ArrayBuffer | Uint8Array;

export interface ShellBridge {
  invoke(name: string, args?: ShellArgs, body?: ShellBody): Promise<unknown>;
  listen(event: string, handler: ShellEventHandler): Promise<number>;
  unlisten(event: string, id: number): void;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __SHELL__?: ShellBridge;
  }
}

/** A refusal or failure answered by the native side; `message` is its text unchanged. */
export class ShellError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ShellError";
  }
}

function bridge(): ShellBridge | undefined {
  if (typeof window === "undefined") return undefined;
  return window.__SHELL__;
}

/** True inside the desktop application, false in a plain browser (and during the static export). */
export function isDesktopShell(): boolean {
  return bridge() !== undefined;
}

function requireBridge(): ShellBridge {
  const found = bridge();
  if (!found) throw new ShellError("not running inside the desktop shell");
  return found;
}

function asShellError(reason: unknown): ShellError {
  if (reason instanceof ShellError) return reason;
  if (typeof reason === "string") return new ShellError(reason);
  if (reason instanceof Error) return new ShellError(reason.message);
  return new ShellError(String(reason));
}

/**
 * Calls a native command. Resolves with its JSON answer, or with an ArrayBuffer when the native
 * side answers bytes; rejects with a ShellError carrying the native error text.
 */
export async function invoke<T = unknown>(name: string, args: ShellArgs = {}, body?: ShellBody): Promise<T> {
  const shell = requireBridge();
  try {
    return (await (body === undefined ? shell.invoke(name, args) : shell.invoke(name, args, body))) as T;
  } catch (reason) {
    throw asShellError(reason);
  }
}

/** Subscribes to a shell event; the answer is the function that ends the subscription. */
export async function listen<T = unknown>(event: string, handler: ShellEventHandler<T>): Promise<() => void> {
  const shell = requireBridge();
  let id: number;
  try {
    id = await shell.listen(event, handler as ShellEventHandler);
  } catch (reason) {
    throw asShellError(reason);
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    shell.unlisten(event, id);
  };
}

export function unlisten(event: string, id: number): void {
  requireBridge().unlisten(event, id);
}

/** The asset-protocol address of a local file (only files inside the asset scope are served). */
export function convertFileSrc(path: string): string {
  return requireBridge().convertFileSrc(path);
}
