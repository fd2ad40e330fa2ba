import { describe, expect, it, vi } from 'vitest';
import { TextureCache } from './texture-cache';
import { fitTextureSize } from './texture-loader';

type Tex = { url: string; disposed: boolean };

function cache(capacity: number) {
  const requests: string[] = [];
  const pending = new Map<string, { resolve: (t: Tex) => void; reject: (e: Error) => void }>();
  const c = new TextureCache<Tex>(
    capacity,
    (url) => {
      requests.push(url);
      return new Promise((resolve, reject) => pending.set(url, { resolve, reject }));
    },
    (t) => {
      t.disposed = true;
    },
  );
  const arrive = async (url: string) => {
    const t = { url, disposed: false };
    pending.get(url)!.resolve(t);
    await Promise.resolve();
    return t;
  };
  const load = async (url: string) => {
    const p = c.get(url);
    if (pending.has(url) && !c.has(url)) await arrive(url);
    return p;
  };
  return { c, requests, pending, arrive, load };
}

describe('TextureCache', () => {
  it('evicts and disposes the least recently used entry; a hit moves it to the recent end', async () => {
    const { c, load } = cache(2);
    const a = await load('a');
    const b = await load('b');
    await load('a'); // hit: b is now the oldest
    const d = await load('d');
    expect(c.keys()).toEqual(['a', 'd']);
    expect([a.disposed, b.disposed, d.disposed]).toEqual([false, true, false]);
  });

  it('never evicts a pinned texture (on screen or the preview shown), however far past capacity', async () => {
    const { c, load } = cache(1);
    const shown = await load('shown');
    const unpin = c.pin('shown');
    const next = await load('next');
    expect(shown.disposed).toBe(false);
    expect(c.keys()).toEqual(['shown', 'next']);
    unpin();
    expect(shown.disposed).toBe(true);
    expect(next.disposed).toBe(false);
    expect(c.keys()).toEqual(['next']);
  });

  it('shares one request between two loads of one URL at once, and retries after a failure', async () => {
    const { c, requests, pending, arrive } = cache(4);
    const p1 = c.get('x');
    const p2 = c.get('x');
    const t = await arrive('x');
    expect(await p1).toBe(t);
    expect(await p2).toBe(t);
    expect(requests).toEqual(['x']);

    const failed = c.get('bad');
    pending.get('bad')!.reject(new Error('404'));
    await expect(failed).rejects.toThrow('404');
    expect(c.has('bad')).toBe(false);
    void c.get('bad');
    expect(requests).toEqual(['x', 'bad', 'bad']);
  });

  it('clear keeps pinned entries', async () => {
    const { c, load } = cache(4);
    await load('a');
    const b = await load('b');
    c.pin('b');
    c.clear();
    expect(c.keys()).toEqual(['b']);
    expect(b.disposed).toBe(false);
    expect(vi.isMockFunction(c.get)).toBe(false);
  });
});

describe('fitTextureSize', () => {
  it.each([
    [8000, 4000, 4096, { width: 4096, height: 2048 }],
    [4096, 2048, 4096, null],
    [16384, 8192, 8192, { width: 8192, height: 4096 }],
    [3000, 7000, 4096, { width: 1755, height: 4096 }],
    [16384, 8192, null, null],
    [0, 0, 4096, null],
  ])('%s×%s with a limit of %s', (w, h, max, expected) => {
    expect(fitTextureSize(w, h, max)).toEqual(expected);
  });
});
