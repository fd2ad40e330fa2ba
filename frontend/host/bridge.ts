// The client side of the host bridge. The host injects `window.__TRELLUNA_BRIDGE__` into the top
// frame of its own pages only; in a plain browser it is absent and every desktop path is skipped.

export interface HostEvent<T> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

interface HostBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (e: HostEvent<unknown>) => void): UnlistenFn;
}

declare global {
  interface Window {
    __TRELLUNA_BRIDGE__?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__TRELLUNA_BRIDGE__;
}

export const isDesktop: boolean = bridge() !== undefined;

export class HostUnavailableError extends Error {
  constructor(cmd: string) {
    super(`host command ${cmd} is only available in the desktop application`);
    this.name = 'HostUnavailableError';
  }
}

/** Calls a host command; rejects with the host's error value ({ message } or plain text). */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(new HostUnavailableError(cmd));
  return b.invoke(cmd, args) as Promise<T>;
}

/** Subscribes to a host event; the returned function unsubscribes. */
export function listen<T>(event: string, handler: (e: HostEvent<T>) => void): UnlistenFn {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, handler as (e: HostEvent<unknown>) => void);
}

/** The text of a rejected host call, whatever form the host gave it. */
export function errorMessage(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err && typeof err === 'object' && 'message' in err) return String((err as { message: unknown }).message);
  return String(err);
}
