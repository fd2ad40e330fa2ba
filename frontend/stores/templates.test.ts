import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost } from '../project/testing/fakeHost';
import type { Scene } from '../project/types';

async function load() {
  vi.resetModules();
  const pinia = await import('pinia');
  pinia.setActivePinia(pinia.createPinia());
  return {
    t: await import('./templates'),
    project: (await import('./project')).useProjectStore(),
    selection: (await import('./selection')).useSelectionStore(),
  };
}

const scene = (id: string, targets: string[] = []): Scene => ({
  id,
  title: id,
  initialView: { hlookat: 0, vlookat: 0 },
  hotspots: targets.map((t, i) => ({ id: `${id}-h${i}`, type: 'nav', targetSceneId: t, position: { hlookat: 0, vlookat: 0 } })),
});

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-01-01T00:00:00.000Z'));
});
afterEach(() => {
  removeFakeHost();
  vi.useRealTimers();
});

describe('templates in a browser', () => {
  it('stores trimmed names, "Untitled" for none, and renames in place keeping createdAt', async () => {
    const { t } = await load();
    const a = await t.saveTemplate({ name: '  Entrance ', scenes: [scene('A')] });
    const b = await t.saveTemplate({ name: '   ', scenes: [] });
    expect([a.name, b.name]).toEqual(['Entrance', 'Untitled']);
    expect(a.id).toMatch(/^t_/);
    vi.setSystemTime(new Date('2026-01-02T00:00:00.000Z'));
    await t.renameTemplate(a.id, ' Lobby ');
    const list = JSON.parse(localStorage.getItem('trelluna360.templates')!) as import('./templates').TourTemplate[];
    expect(list.map((x) => [x.id, x.name])).toEqual([
      [a.id, 'Lobby'],
      [b.id, 'Untitled'],
    ]);
    expect(list[0]).toMatchObject({ createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '2026-01-02T00:00:00.000Z' });
    await t.deleteTemplate(a.id);
    expect((await t.listTemplates()).map((x) => x.id)).toEqual([b.id]);
  });

  it('reads a broken entry as no templates', async () => {
    const { t } = await load();
    localStorage.setItem('trelluna360.templates', '{oops');
    expect(await t.listTemplates()).toEqual([]);
  });

  it('applies a template with new ids, its own links re-pointed and outside links cleared', async () => {
    const { t, project, selection } = await load();
    project.addScene({ id: 'C' });
    const store = t.useTemplatesStore();
    const tpl = await t.saveTemplate({ name: 'x', scenes: [scene('A', ['B', 'C']), scene('B')] });
    expect(store.applyToProject(tpl)).toEqual({ added: 2, failed: 0 });
    const [, a, b] = project.scenes;
    expect([a.id, b.id].every((id) => id.startsWith('scene_') && id !== 'A' && id !== 'B')).toBe(true);
    expect(a.hotspots.map((h) => h.targetSceneId)).toEqual([b.id, '']);
    expect(a.hotspots[0].id).toMatch(/^h_/);
    expect(selection.sceneId).toBe(b.id);
    expect(project.settings.startScene).toBe('C');
  });

  it('counts a scene that cannot be added as failed', async () => {
    const { t, project } = await load();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const broken = { ...scene('X'), hotspots: 'nope' } as unknown as Scene;
    expect(t.useTemplatesStore().applyToProject({ id: 't', name: 'n', createdAt: '', updatedAt: '', scenes: [broken, scene('Y')] })).toEqual({ added: 1, failed: 1 });
    expect(project.settings.startScene).toBe(project.scenes[0].id);
  });
});

describe('templates on the desktop', () => {
  it('writes one file per template under a sanitised, cut name and lists newest first', async () => {
    const host = installFakeHost();
    const { t } = await load();
    await t.saveTemplate({ name: 'a', scenes: [] }, 'x/y:z');
    vi.setSystemTime(new Date('2026-01-05T00:00:00.000Z'));
    await t.saveTemplate({ name: 'b', scenes: [] }, 'L'.repeat(70));
    await t.saveTemplate({ name: 'c', scenes: [] }, '');
    const names = [...host.files.keys()].filter((f) => f.startsWith('/data/templates/')).sort();
    expect(names).toEqual(['/data/templates/' + 'L'.repeat(64) + '.json', '/data/templates/template.json', '/data/templates/x_y_z.json']);
    expect((host.files.get('/data/templates/x_y_z.json') as string).startsWith('{\n  "id": "x/y:z"')).toBe(true);
    host.files.set('/data/templates/broken.json', '{');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = t.useTemplatesStore();
    await store.refresh();
    expect(store.templates.map((x) => x.name)).toEqual(['b', 'c', 'a']);
    vi.setSystemTime(new Date('2026-01-09T00:00:00.000Z'));
    await store.rename('x/y:z', 'renamed');
    expect(store.templates[0]).toMatchObject({ id: 'x/y:z', name: 'renamed', createdAt: '2026-01-01T00:00:00.000Z' });
  });
});
