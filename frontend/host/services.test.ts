import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Handler = (e: { event: string; payload: unknown }) => void;

// A stand-in for the host: records every call and lets the test raise host events.
function fakeHost(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const handlers = new Map<string, Set<Handler>>();
  window.__TRELLUNA_BRIDGE__ = {
    invoke: vi.fn(async (cmd: string, args?: unknown) => {
      const a = (args ?? {}) as Record<string, unknown>;
      calls.push([cmd, a]);
      return answer(cmd, a);
    }),
    listen: vi.fn((event: string, fn: Handler) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(fn);
      return () => handlers.get(event)!.delete(fn);
    }),
  };
  return {
    calls,
    commands: () => calls.map(([c]) => c),
    raise(event: string, payload: unknown) {
      for (const fn of [...(handlers.get(event) ?? [])]) fn({ event, payload });
    },
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
  };
}

describe('framework service modules', () => {
  beforeEach(() => vi.resetModules());
  afterEach(() => {
    delete window.__TRELLUNA_BRIDGE__;
  });

  it('makes asset addresses from any path', async () => {
    const { convertFileSrc } = await import('./core');
    expect(convertFileSrc('/home/u/パノラマ 1/#a.jpg')).toBe(
      'asset://localhost/%2Fhome%2Fu%2F%E3%83%91%E3%83%8E%E3%83%A9%E3%83%9E%201%2F%23a.jpg',
    );
    expect(decodeURIComponent(new URL(convertFileSrc('/a b/c?d.png')).pathname.slice(1))).toBe('/a b/c?d.png');
  });

  it('sends file contents as Base64 and gets the same bytes back', async () => {
    const files = new Map<string, string>();
    const host = fakeHost((cmd, args) => {
      if (cmd === 'plugin:fs|write_file') files.set(args.path as string, args.data as string);
      if (cmd === 'plugin:fs|read_file') return files.get(args.path as string);
      return null;
    });
    const fs = await import('./fs');
    const bytes = new Uint8Array(70000).map((_, i) => (i * 7) & 255);
    await fs.writeFile('/tmp/x.bin', bytes);
    expect(typeof host.calls[0][1].data).toBe('string');
    expect(await fs.readFile('/tmp/x.bin')).toEqual(bytes);
    await fs.writeFile('/tmp/empty.bin', new ArrayBuffer(0));
    expect(await fs.readFile('/tmp/empty.bin')).toEqual(new Uint8Array(0));
  });

  it('destroys the window after a close request unless a handler keeps it', async () => {
    let nextId = 1;
    const host = fakeHost((cmd) => (cmd === 'plugin:event|listen' ? nextId++ : null));
    const { getCurrentWindow, CLOSE_REQUESTED_EVENT } = await import('./window');
    let keep = true;
    const unlisten = await getCurrentWindow().onCloseRequested(async (e) => {
      if (keep) e.preventDefault();
    });
    expect(host.calls[0]).toEqual(['plugin:event|listen', { event: CLOSE_REQUESTED_EVENT }]);

    host.raise(CLOSE_REQUESTED_EVENT, {});
    await new Promise((r) => setTimeout(r, 0));
    expect(host.commands()).not.toContain('plugin:window|destroy');

    keep = false;
    host.raise(CLOSE_REQUESTED_EVENT, {});
    await new Promise((r) => setTimeout(r, 0));
    expect(host.commands()).toContain('plugin:window|destroy');

    unlisten();
    expect(host.listeners(CLOSE_REQUESTED_EVENT)).toBe(0);
    expect(host.calls.at(-1)).toEqual(['plugin:event|unlisten', { event: CLOSE_REQUESTED_EVENT, eventId: 1 }]);
  });

  it('reports download progress of its own update only', async () => {
    let raise: (p: unknown) => void = () => {};
    const host = fakeHost((cmd, args) => {
      if (cmd === 'plugin:updater|check')
        return { rid: 4, currentVersion: '1.1.1', version: '1.1.2', date: null, body: '', rawJson: {} };
      if (cmd === 'plugin:event|listen') return 9;
      if (cmd === 'plugin:updater|download_and_install') {
        raise({ rid: 4, event: 'Started', data: { contentLength: 10 } });
        raise({ rid: 3, event: 'Progress', data: { chunkLength: 99 } });
        raise({ rid: 4, event: 'Progress', data: { chunkLength: 10 } });
        raise({ rid: 4, event: 'Finished', data: {} });
        expect(args).toEqual({ rid: 4 });
      }
      return null;
    });
    const updater = await import('./updater');
    raise = (p) => host.raise(updater.UPDATER_PROGRESS_EVENT, p);
    const update = await updater.check();
    expect(update?.version).toBe('1.1.2');
    expect(update?.body).toBeUndefined();
    expect(update?.date).toBeUndefined();
    const seen: unknown[] = [];
    await update!.downloadAndInstall((e) => seen.push(e));
    expect(seen).toEqual([
      { event: 'Started', data: { contentLength: 10 } },
      { event: 'Progress', data: { chunkLength: 10 } },
      { event: 'Finished' },
    ]);
    expect(host.listeners(updater.UPDATER_PROGRESS_EVENT)).toBe(0);
  });

  it('asks questions with the buttons their kind needs', async () => {
    const host = fakeHost((cmd, args) => (cmd === 'plugin:dialog|message' ? args.buttons !== 'Ok' : null));
    const dialog = await import('./dialog');
    expect(await dialog.confirm('Discard changes?', { title: 'Trelluna 360', kind: 'warning' })).toBe(true);
    await dialog.message('Saved', 'Trelluna 360');
    expect(host.calls.map(([, a]) => a)).toEqual([
      { message: 'Discard changes?', title: 'Trelluna 360', kind: 'warning', buttons: 'OkCancel' },
      { message: 'Saved', title: 'Trelluna 360', buttons: 'Ok' },
    ]);
  });

  it('does nothing for listeners outside the desktop', async () => {
    const event = await import('./event');
    const off = await event.listen('x', () => {});
    expect(typeof off).toBe('function');
  });
});
