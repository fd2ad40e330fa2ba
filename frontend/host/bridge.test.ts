import { afterEach, describe, expect, it, vi } from 'vitest';

describe('host bridge client', () => {
  afterEach(() => {
    delete window.__TRELLUNA_BRIDGE__;
    vi.resetModules();
  });

  it('is not desktop without the bridge object and rejects host calls', async () => {
    const host = await import('./bridge');
    expect(host.isDesktop).toBe(false);
    await expect(host.invoke('path_exists', { path: '/' })).rejects.toBeInstanceOf(host.HostUnavailableError);
    expect(typeof host.listen('x', () => {})).toBe('function');
  });

  it('forwards calls and events to the bridge object', async () => {
    const handlers: Array<(e: { event: string; payload: unknown }) => void> = [];
    window.__TRELLUNA_BRIDGE__ = {
      invoke: vi.fn(async (cmd: string) => (cmd === 'fail' ? Promise.reject({ message: 'boom' }) : 42)),
      listen: vi.fn((_event: string, fn: (e: { event: string; payload: unknown }) => void) => {
        handlers.push(fn);
        return () => handlers.splice(handlers.indexOf(fn), 1);
      }),
    };
    const host = await import('./bridge');
    expect(host.isDesktop).toBe(true);
    await expect(host.invoke('answer')).resolves.toBe(42);
    const err = await host.invoke('fail').catch((e: unknown) => e);
    expect(host.errorMessage(err)).toBe('boom');
    expect(host.errorMessage('Command x not found')).toBe('Command x not found');

    const seen: unknown[] = [];
    const unlisten = host.listen<number>('save-progress', (e) => seen.push(e.payload));
    handlers[0]({ event: 'save-progress', payload: 3 });
    unlisten();
    expect(seen).toEqual([3]);
    expect(handlers).toHaveLength(0);
  });
});
