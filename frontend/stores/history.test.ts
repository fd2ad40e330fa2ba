import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick, toRaw } from 'vue';
import { useClipboardStore } from './clipboard';
import { DEBOUNCE_MS, MAX_HISTORY, useHistoryStore } from './history';
import { useProjectStore } from './project';
import { useSelectionStore } from './selection';

// Store notifications arrive in Vue's flush; let it run, then let the debounce pass.
async function settle(ms = DEBOUNCE_MS) {
  await nextTick();
  vi.advanceTimersByTime(ms);
  await nextTick();
}

let project: ReturnType<typeof useProjectStore>;
let history: ReturnType<typeof useHistoryStore>;

beforeEach(() => {
  setActivePinia(createPinia());
  vi.useFakeTimers();
  project = useProjectStore();
  history = useHistoryStore();
  history.init();
});
afterEach(() => vi.useRealTimers());

describe('undo history', () => {
  it('takes one step 400 ms after a burst of edits', async () => {
    project.addScene({ id: 'A' });
    await settle(100);
    project.updateScene('A', { title: 'x' });
    await settle(100);
    project.updateScene('A', { title: 'y' });
    await settle(DEBOUNCE_MS - 1);
    expect(history.undoStack).toHaveLength(0);
    await settle(1);
    expect(history.undoStack).toHaveLength(1);
  });

  it('undoes an edit made just before, and marks the project dirty', async () => {
    project.addScene({ id: 'A' });
    await settle();
    project.markSaved();
    project.updateScene('A', { title: 'renamed' });
    history.undo();
    expect(project.scenes[0].title).toBe('Scene 1');
    expect(project.dirty).toBe(true);
    expect(history.canRedo).toBe(true);
    history.redo();
    expect(project.scenes[0].title).toBe('renamed');
  });

  it('never records an undo or redo as a step of its own', async () => {
    project.addScene({});
    await settle();
    project.addScene({});
    await settle();
    history.undo();
    await settle(DEBOUNCE_MS * 3);
    expect([history.undoStack.length, history.redoStack.length]).toEqual([1, 1]);
    expect(history.appliedTick).toBe(1);
  });

  it('keeps at most 50 steps', async () => {
    for (let i = 0; i <= MAX_HISTORY; i++) {
      project.updateMeta({ name: `n${i}` });
      await settle();
    }
    expect(history.undoStack).toHaveLength(MAX_HISTORY);
    for (let i = 0; i < MAX_HISTORY + 5; i++) history.undo();
    expect(project.meta.name).toBe('n0');
  });

  it('clears redo on a new edit', async () => {
    project.addScene({});
    await settle();
    history.undo();
    await nextTick();
    project.addScene({});
    await settle();
    expect(history.canRedo).toBe(false);
  });

  it('ignores changes of the modification time alone, and marking saved', async () => {
    project.markDirty();
    project.markSaved();
    await settle();
    expect(history.canUndo).toBe(false);
  });

  it('starts empty after reset', async () => {
    project.addScene({});
    await settle();
    project.loadFile(JSON.parse(project.toFileJson()));
    history.reset();
    expect([history.canUndo, history.canRedo]).toEqual([false, false]);
  });

  it('leaves the project and both stacks alone when a step cannot be applied', async () => {
    project.addScene({ id: 'A' });
    await settle();
    project.addScene({ id: 'B' });
    await settle();
    const before = [history.undoStack.length, history.redoStack.length];
    const broken = history.undoStack[history.undoStack.length - 1] as unknown as { tour: unknown };
    broken.tour = null;
    expect(() => history.undo()).toThrow();
    expect(project.scenes.map((s) => s.id)).toEqual(['A', 'B']);
    expect([history.undoStack.length, history.redoStack.length]).toEqual(before);
  });
});

// Steps share the scenes an edit did not touch; none may see a later change.
describe('what each step holds', () => {
  type Op =
    | ['title', string, string]
    | ['move', number]
    | ['snapshot']
    | ['applySnapshot']
    | ['undo'];

  function state(): string {
    const [a, b, c] = project.scenes;
    return `${a.title} ${b.title} ${c.title} nav:${a.hotspots[0].title} hb:${b.hotspots[0].position.hlookat}`;
  }

  // Each op but undo is followed by a step; `back` lists the states that undo goes through.
  const cases: { name: string; ops: Op[]; back: string[] }[] = [
    {
      name: 'one scene edited in two steps',
      ops: [['title', 'C', 'c1'], ['title', 'C', 'c2']],
      back: ['a b c1 nav:b hb:0', 'a b c nav:b hb:0'],
    },
    {
      name: 'two scenes edited in turn',
      ops: [['title', 'A', 'a1'], ['title', 'C', 'c1'], ['title', 'A', 'a2']],
      back: ['a1 b c1 nav:b hb:0', 'a1 b c nav:b hb:0', 'a b c nav:b hb:0'],
    },
    {
      name: 'a hotspot moved twice',
      ops: [['move', 10], ['move', 20]],
      back: ['a b c nav:b hb:10', 'a b c nav:b hb:0'],
    },
    {
      name: 'a rename that retitles the links in another scene',
      ops: [['title', 'B', 'b1'], ['title', 'B', 'b2']],
      back: ['a b1 c nav:b1 hb:0', 'a b c nav:b hb:0'],
    },
    {
      name: 'the scene edited again after an undo',
      ops: [['title', 'C', 'c1'], ['undo'], ['title', 'C', 'c3'], ['title', 'C', 'c4']],
      back: ['a b c3 nav:b hb:0', 'a b c nav:b hb:0'],
    },
    {
      name: 'a snapshot applied over later edits',
      ops: [['snapshot'], ['title', 'C', 'c1'], ['move', 5], ['applySnapshot'], ['title', 'C', 'c2']],
      back: ['a b c nav:b hb:0', 'a b c1 nav:b hb:5', 'a b c1 nav:b hb:0', 'a b c nav:b hb:0', 'a b c nav:b hb:0'],
    },
  ];

  it.each(cases)('$name', async ({ ops, back }) => {
    project.addScene({ id: 'A', title: 'a', hotspots: [{ id: 'hn', type: 'nav', targetSceneId: 'B', title: 'b', position: { hlookat: 0, vlookat: 0 } }] });
    project.addScene({ id: 'B', title: 'b', hotspots: [{ id: 'hb', type: 'info', position: { hlookat: 0, vlookat: 0 } }] });
    project.addScene({ id: 'C', title: 'c' });
    history.reset();
    for (const op of ops) {
      if (op[0] === 'undo') history.undo();
      else {
        if (op[0] === 'title') project.updateScene(op[1], { title: op[2] });
        if (op[0] === 'move') project.updateHotspot('B', 'hb', { position: { hlookat: op[1], vlookat: 0 } });
        if (op[0] === 'snapshot') project.createSnapshot('s');
        if (op[0] === 'applySnapshot') project.applySnapshot(project.snapshots[0].id);
        await nextTick();
        history.flush();
      }
      await nextTick();
    }
    const last = state();
    const seen: string[] = [];
    while (history.canUndo) {
      history.undo();
      seen.push(state());
    }
    expect(seen).toEqual(back);
    // Redo puts the same whole documents back, in reverse.
    const again: string[] = [];
    while (history.canRedo) {
      history.redo();
      again.push(state());
    }
    expect(again).toEqual([...back.slice(0, -1).reverse(), last]);
  });
});

describe('selection and clipboard', () => {
  it('selects hotspots within the selected scene only', () => {
    const sel = useSelectionStore();
    project.addScene({ id: 'A' });
    project.addScene({ id: 'B', hotspots: [{ id: 'hb', type: 'info', position: { hlookat: 0, vlookat: 0 } }] });
    sel.selectHotspot('hb');
    expect([sel.sceneId, sel.currentHotspot?.id]).toEqual(['B', 'hb']);
    sel.selectSkin();
    expect(sel.currentHotspot?.id).toBe('hb');
    sel.selectScene('A');
    sel.selectHotspot('hb');
    expect([sel.sceneId, sel.currentHotspot]).toEqual(['A', null]);
    project.removeScene('A');
    expect(sel.currentScene).toBeNull();
  });

  it('pastes copies 5 degrees further round, each with its own id, as its own step', async () => {
    const clip = useClipboardStore();
    const sel = useSelectionStore();
    project.addScene({ id: 'A', hotspots: [{ id: 'h', type: 'info', position: { hlookat: 358, vlookat: 7 } }] });
    await settle();
    clip.copyHotspot(project.scenes[0].hotspots[0]);
    project.updateScene('A', { title: 'edit' });
    clip.pasteHotspotInto('A');
    clip.pasteHotspotInto('A');
    const [, p1, p2] = project.scenes[0].hotspots;
    expect(p1.id).not.toBe(p2.id);
    expect(p1.id).toMatch(/^h_[0-9a-z]+_[0-9a-z]{1,3}$/);
    expect([p1.position, p2.position]).toEqual([
      { hlookat: 363, vlookat: 7 },
      { hlookat: 363, vlookat: 7 },
    ]);
    expect(sel.hotspotId).toBe(p2.id);
    await settle();
    // The scene, the edit before the first paste, and one step per paste.
    expect(history.undoStack).toHaveLength(4);
  });
});

// Undo and redo write back only what differs from what is shown, and never hand the store a part
// of a step: the store's objects stay its own to replace.
describe('writing a step back', () => {
  const parts = () => {
    const d = project.documentParts();
    const { scenes, settings } = d.tour;
    return { scenes, settings, skin: d.skin, skinLayout: d.skinLayout, mobileSkinLayout: d.mobileSkinLayout, snapshots: d.snapshots, editor: d.editor };
  };
  type Part = keyof ReturnType<typeof parts>;
  const read = () =>
    JSON.stringify([project.scenes.map((s) => [s.id, s.title, s.hotspots.map((h) => h.position.hlookat)]), project.settings.autoRotate, project.skin.primaryColor, project.skinLayout.widgets?.length ?? 0, project.mobileSkinLayout?.landscapeSameAsPortrait ?? null, project.snapshots.length, project.editorPrefs.snapAngle]);

  // `changes` names the parts the edit replaces; every other part must stay the very object shown.
  const cases: { name: string; edit: () => void; changes: Part[] }[] = [
    { name: 'a scene title', edit: () => project.updateScene('B', { title: 'b2' }), changes: ['scenes'] },
    { name: 'a hotspot move', edit: () => project.updateHotspot('C', 'hc', { position: { hlookat: 40, vlookat: 0 } }), changes: ['scenes'] },
    { name: 'a scene removed', edit: () => project.removeScene('A'), changes: ['scenes', 'settings'] },
    { name: 'the scenes reordered', edit: () => project.reorderScenes(['C', 'A', 'B']), changes: ['scenes'] },
    { name: 'a tour setting', edit: () => project.updateSettings({ autoRotate: true }), changes: ['settings'] },
    { name: 'the skin', edit: () => project.updateSkin({ primaryColor: '#123456' }), changes: ['skin'] },
    { name: 'a layout widget', edit: () => project.addWidget({ id: 'w1', type: 'text' } as never), changes: ['skinLayout'] },
    { name: 'the mobile layout', edit: () => project.setMobileLandscapeSameAsPortrait(true), changes: ['mobileSkinLayout'] },
    { name: 'a snapshot', edit: () => project.createSnapshot('s'), changes: ['snapshots'] },
  ];

  beforeEach(() => {
    for (const id of ['A', 'B', 'C']) project.addScene({ id, title: id.toLowerCase(), hotspots: [{ id: `h${id.toLowerCase()}`, type: 'info', position: { hlookat: 0, vlookat: 0 } }] });
    history.reset();
  });

  it.each(cases)('$name: undo and redo replace that part only', async ({ edit, changes }) => {
    const before = read();
    const shownBefore = parts();
    edit();
    await nextTick();
    history.flush();
    const after = read();
    expect(after).not.toBe(before);
    const shownAfter = parts();

    history.undo();
    expect(read()).toBe(before);
    const undone = parts();
    for (const key of Object.keys(undone) as Part[]) {
      if (key === 'scenes') {
        // Scenes the edit left alone are the very objects that were shown.
        const untouched = shownBefore.scenes.filter((s) => shownAfter.scenes.includes(s));
        expect(untouched.filter((s) => undone.scenes.includes(s))).toEqual(untouched);
        expect(untouched.length).toBeGreaterThanOrEqual(2);
      } else if (!changes.includes(key)) {
        expect(undone[key]).toBe(shownAfter[key]);
      }
    }

    history.redo();
    expect(read()).toBe(after);
    expect(project.dirty).toBe(true);
  });

  it('gives the store its own objects: a later edit reaches no step', async () => {
    project.updateScene('B', { title: 'b2' });
    await nextTick();
    history.flush();
    history.undo();
    const restored = toRaw(toRaw(project.scenes)[1]);
    expect(Object.isFrozen(restored)).toBe(false);
    expect(history.redoStack[0].tour.scenes).not.toContain(restored);
    project.updateHotspot('B', 'hb', { position: { hlookat: 90, vlookat: 0 } });
    await nextTick();
    history.flush();
    // The new edit is its own step; undoing it shows the undone title with the old position.
    history.undo();
    expect([project.scenes[1].title, project.scenes[1].hotspots[0].position.hlookat]).toEqual(['b', 0]);
    history.undo();
    expect(project.scenes[1].title).toBe('b');
    expect(history.canUndo).toBe(false);
  });

  it('keeps the selection, which still finds its scene and hotspot', async () => {
    const sel = useSelectionStore();
    sel.selectScene('C');
    sel.selectHotspot('hc');
    project.updateHotspot('C', 'hc', { position: { hlookat: 30, vlookat: 0 } });
    await nextTick();
    history.flush();
    history.undo();
    await nextTick();
    expect([sel.type, sel.sceneId, sel.hotspotId]).toEqual(['hotspot', 'C', 'hc']);
    expect(sel.currentHotspot?.position.hlookat).toBe(0);
    history.redo();
    expect(sel.currentHotspot?.position.hlookat).toBe(30);
  });
});
