import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../project/testing/fakeHost';

const FILE = '/data/trelluna360/recent-projects.json';
let host: FakeHost;
let r: typeof import('./recent');

beforeEach(async () => {
  vi.resetModules();
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T00:00:00.000Z'));
  host = installFakeHost();
  r = await import('./recent');
});
afterEach(() => {
  removeFakeHost();
  vi.useRealTimers();
});

const stored = () => JSON.parse(host.files.get(FILE) as string) as import('./recent').RecentProject[];

describe('recent projects', () => {
  it('keeps the 12 newest, newest first', async () => {
    for (let i = 1; i <= 13; i++) {
      vi.setSystemTime(new Date(Date.UTC(2026, 2, 1, 0, 0, i)));
      await r.touchRecentProject({ path: `/p${i}.trelluna`, name: `P${i}` });
    }
    const list = await r.listRecentProjects();
    expect(list).toHaveLength(12);
    expect(list[0].path).toBe('/p13.trelluna');
    expect(list.some((x) => x.path === '/p1.trelluna')).toBe(false);
    expect((host.files.get(FILE) as string).startsWith('[\n  {')).toBe(true);
  });

  it('moves a reopened project to the front and keeps its picture until a save brings a new one', async () => {
    await r.touchRecentProject({ path: '/a', name: 'A', thumbnailDataUrl: 'data:1' });
    await r.touchRecentProject({ path: '/b', name: 'B' });
    await r.touchRecentProject({ path: '/a', name: 'A2' });
    expect(stored().map((x) => [x.path, x.name, x.thumbnailDataUrl])).toEqual([
      ['/a', 'A2', 'data:1'],
      ['/b', 'B', undefined],
    ]);
    await r.touchRecentProject({ path: '/a', name: 'A2', thumbnailDataUrl: 'data:2' });
    expect(stored()[0].thumbnailDataUrl).toBe('data:2');
    await r.touchRecentProject({ path: '/A', name: 'other case' });
    expect(stored()).toHaveLength(3);
  });

  it('reads a file that holds no list as empty, without a warning', async () => {
    const warn = vi.spyOn(console, 'warn');
    host.dirs.add('/data/trelluna360');
    host.files.set(FILE, '{"path":"/x"}');
    expect(await r.listRecentProjects()).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
    host.files.set(FILE, 'not json');
    expect(await r.listRecentProjects()).toEqual([]);
    expect(warn).toHaveBeenCalledWith('[recentProjects] read failed:', expect.anything());
  });

  it('drops records whose file is gone, keeps those whose check fails', async () => {
    await r.touchRecentProject({ path: '/gone', name: 'G' });
    await r.touchRecentProject({ path: '/flaky', name: 'F' });
    await r.touchRecentProject({ path: '/here', name: 'H' });
    host.files.set('/here', 'x');
    host.commands.path_exists = (a) => (a.path === '/flaky' ? Promise.reject('io') : host.files.has(a.path));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect((await r.pruneMissingRecentProjects()).map((x) => x.path)).toEqual(['/here', '/flaky']);
    expect(stored().map((x) => x.path)).toEqual(['/here', '/flaky']);
    await r.removeRecentProject('/here');
    expect(stored().map((x) => x.path)).toEqual(['/flaky']);
  });

  it('rejects when the list cannot be written', async () => {
    await r.touchRecentProject({ path: '/a', name: 'A' });
    host.commands['plugin:fs|write_text_file'] = () => Promise.reject({ message: 'disk full' });
    await expect(r.touchRecentProject({ path: '/b', name: 'B' })).rejects.toEqual({ message: 'disk full' });
    expect(stored().map((x) => x.path)).toEqual(['/a']);
  });
});
