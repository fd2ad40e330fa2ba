import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';

// The updater talks to the desktop's framework services; a fake bridge plays the host.
type Listener = (e: { event: string; payload: unknown }) => void;

function fakeBridge(answers: Record<string, (args: unknown, emit: (event: string, payload: unknown) => void) => unknown>) {
  const listeners = new Map<string, Listener[]>();
  const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((l) => l({ event, payload }));
  const calls: string[] = [];
  window.__TRELLUNA_BRIDGE__ = {
    invoke: vi.fn(async (cmd: string, args: unknown) => {
      if (cmd === 'plugin:event|listen') return 1;
      if (cmd === 'plugin:event|unlisten') return null;
      calls.push(cmd);
      const answer = answers[cmd];
      if (!answer) throw { message: `${cmd} not allowed` };
      return answer(args, emit);
    }),
    listen: (event: string, fn: Listener) => {
      listeners.set(event, [...(listeners.get(event) ?? []), fn]);
      return () => listeners.set(event, (listeners.get(event) ?? []).filter((l) => l !== fn));
    },
  };
  return calls;
}

describe('update check and install', () => {
  beforeEach(() => {
    vi.resetModules();
    setActivePinia(createPinia());
  });
  afterEach(() => {
    delete window.__TRELLUNA_BRIDGE__;
  });

  it('in a browser there is never an update', async () => {
    const { checkForUpdate, downloadAndInstall } = await import('./updater');
    await expect(checkForUpdate()).resolves.toBeNull();
    await expect(downloadAndInstall()).resolves.toBeUndefined();
  });

  it('a found release is offered with its notes, and installing it shows the download and restarts', async () => {
    const seen: Array<[number, number]> = [];
    const calls = fakeBridge({
      'plugin:updater|check': () => ({ rid: 7, version: '1.2.0', body: 'line 1\nline 2', date: null }),
      'plugin:updater|download_and_install': (_a, emit) => {
        emit('trelluna://updater-progress', { rid: 7, event: 'Started', data: { contentLength: 300 } });
        emit('trelluna://updater-progress', { rid: 7, event: 'Progress', data: { chunkLength: 100 } });
        emit('trelluna://updater-progress', { rid: 7, event: 'Progress', data: {} });
        emit('trelluna://updater-progress', { rid: 7, event: 'Progress', data: { chunkLength: 100 } });
        emit('trelluna://updater-progress', { rid: 7, event: 'Finished' });
        return null;
      },
      stop_preview_server: () => null,
      'plugin:process|restart': () => null,
    });
    // The export area lends the frame its preview server's stop, as at start-up.
    await import('../export/hooks');
    const { checkForUpdate, downloadAndInstall } = await import('./updater');
    const { useProgressStore } = await import('../stores/progress');
    const progress = useProgressStore();
    progress.$subscribe(() => seen.push([progress.current, progress.total]), { flush: 'sync' });

    await expect(checkForUpdate()).resolves.toEqual({ version: '1.2.0', notes: 'line 1\nline 2', date: null });
    await downloadAndInstall();
    expect(seen).toContainEqual([200, 300]);
    expect(seen).toContainEqual([300, 300]);
    expect(progress.active).toBe(false);
    expect(calls.slice(-3)).toEqual(['stop_preview_server', 'plugin:updater|download_and_install', 'plugin:process|restart']);
  });

  it('nothing is installed when a later check found nothing, when the user cancels, or when the download fails', async () => {
    let available = true;
    const calls = fakeBridge({
      'plugin:updater|check': () => (available ? { rid: 3, version: '1.2.0', body: '', date: null } : null),
      'plugin:updater|download_and_install': () => Promise.reject({ message: 'signature mismatch' }),
      stop_preview_server: () => null,
      'plugin:process|restart': () => null,
    });
    const { checkForUpdate, downloadAndInstall } = await import('./updater');
    const { useProgressStore } = await import('../stores/progress');

    await checkForUpdate();
    await downloadAndInstall(async () => false);
    expect(calls).not.toContain('plugin:updater|download_and_install');

    await expect(downloadAndInstall(async () => true)).rejects.toEqual({ message: 'signature mismatch' });
    expect(useProgressStore().active).toBe(false);
    expect(calls).not.toContain('plugin:process|restart');

    available = false;
    await checkForUpdate();
    const before = calls.length;
    await downloadAndInstall();
    expect(calls.length).toBe(before);
  });

  it('a failing check is logged and rejected so the caller decides what to show', async () => {
    fakeBridge({});
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { checkForUpdate } = await import('./updater');
    await expect(checkForUpdate()).rejects.toEqual({ message: 'plugin:updater|check not allowed' });
    expect(log).toHaveBeenCalledWith('[appUpdater] checkForUpdate failed:', expect.anything());
    log.mockRestore();
  });
});
