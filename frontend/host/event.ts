// The event service: listeners for host events, and events the page sends to every listener.
import { isDesktop, listen as bridgeListen, type HostEvent, type UnlistenFn } from './bridge';
import { invokePlugin } from './core';

export type EventCallback<T> = (event: HostEvent<T>) => void;

/**
 * Subscribes to an event. The host is told which events have listeners, so that, for example, a
 * close request waits for the page only while the page listens for it.
 */
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  if (!isDesktop) return () => {};
  const off = bridgeListen<T>(event, handler);
  let eventId: number;
  try {
    eventId = await invokePlugin<number>('event', 'listen', { event });
  } catch (err) {
    off();
    throw err;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    off();
    invokePlugin('event', 'unlisten', { event, eventId }).catch(() => {});
  };
}

/** As `listen`, for the first event only. */
export async function once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  let unlisten: UnlistenFn = () => {};
  let fired = false;
  unlisten = await listen<T>(event, (e) => {
    if (fired) return;
    fired = true;
    unlisten();
    handler(e);
  });
  return unlisten;
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invokePlugin('event', 'emit', { event, payload });
}

export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invokePlugin('event', 'emit_to', { target, event, payload });
}
