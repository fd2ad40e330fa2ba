import { describe, expect, it, vi } from 'vitest';
import {
  addStep,
  moveStep,
  narrationAssetIds,
  newGuidedTour,
  newStep,
  removeStep,
  removeTour,
  selectionAfterRemove,
  storeNarration,
  storedTours,
  toursOf,
  updateStep,
  updateTour,
  type EditedTour,
} from './guidedTours';

const tour = (id: string, steps: string[] = []): EditedTour => ({ id, name: id, steps: steps.map((sceneId) => ({ sceneId, durationSec: 5 })) });
const order = (list: EditedTour[], id = 'a') => list.find((t) => t.id === id)!.steps.map((s) => s.sceneId);

describe('guided-tour list', () => {
  it('creates a tour with an id, a name and no steps, nothing else', () => {
    const t = newGuidedTour('New tour');
    expect(t.id).toMatch(/^gt_[0-9a-z]+$/);
    expect(t).toEqual({ id: t.id, name: 'New tour', steps: [] });
    expect(newStep(undefined)).toEqual({ sceneId: '', durationSec: 5 });
    expect(newStep('s1')).toEqual({ sceneId: 's1', durationSec: 5 });
  });

  it('writes an empty list as nothing and reads a missing one as empty', () => {
    expect(storedTours(removeTour([tour('a')], 'a'))).toBeUndefined();
    expect(storedTours([tour('a')])).toHaveLength(1);
    expect(toursOf({})).toEqual([]);
    expect(toursOf({ guidedTours: [{ id: 'x' }] })).toEqual([{ id: 'x', steps: [] }]);
  });

  it.each([
    ['the selected second of two', ['a', 'b'], 'b', 'b', 'a'],
    ['the selected only one', ['a'], 'a', 'a', null],
    ['another than the selected', ['a', 'b', 'c'], 'c', 'b', 'b'],
    ['the selected first', ['a', 'b'], 'a', 'a', 'b'],
  ])('deleting %s selects the right tour', (_n, ids, removed, selected, expected) => {
    const remaining = removeTour(ids.map((id) => tour(id)), removed);
    expect(selectionAfterRemove(remaining, removed, selected)).toBe(expected);
  });

  it.each([
    ['second up', 1, -1, ['s2', 's1', 's3']],
    ['second down', 1, 1, ['s1', 's3', 's2']],
    ['first up', 0, -1, ['s1', 's2', 's3']],
    ['last down', 2, 1, ['s1', 's2', 's3']],
    ['outside the list', 5, -1, ['s1', 's2', 's3']],
  ] as const)('moves the %s', (_n, index, by, expected) => {
    expect(order(moveStep([tour('a', ['s1', 's2', 's3'])], 'a', index, by))).toEqual(expected);
  });

  it('edits one tour and one step, keeping keys the editor does not write', () => {
    const view = { hlookat: 10, vlookat: 0, fov: 70 };
    const list = [{ ...tour('a', ['s1', 's2']), steps: [{ sceneId: 's1', startView: view, captionI18n: { en: 'Hi' } }, { sceneId: 's2' }] }, tour('b')];
    const edited = updateStep(updateTour(list, 'a', { onEnd: 'loop' }), 'a', 0, { durationSec: 0.25, caption: '' });
    expect(edited[0]).toMatchObject({ onEnd: 'loop', name: 'a' });
    expect(edited[0].steps[0]).toEqual({ sceneId: 's1', startView: view, captionI18n: { en: 'Hi' }, durationSec: 0.25, caption: '' });
    expect(edited[0].steps[1]).toBe(list[0].steps[1]);
    expect(edited[1]).toBe(list[1]);
    expect(list[0].steps[0]).not.toHaveProperty('caption');
  });

  it('adds and removes steps by position', () => {
    let list = addStep([tour('a', ['s1'])], 'a', newStep('s9'));
    expect(order(list)).toEqual(['s1', 's9']);
    list = removeStep(list, 'a', 0);
    expect(order(list)).toEqual(['s9']);
  });

  it('finds the narrations held as asset references only', () => {
    expect(narrationAssetIds([{ sceneId: 'a', narrationUrl: 'asset:a_1' }, { sceneId: 'b', narrationUrl: 'https://x/y.mp3' }, { sceneId: 'c' }])).toEqual(['a_1']);
  });
});

describe('storing a narration', () => {
  const file = new File(['x'], 'voice.mp3', { type: 'audio/mpeg' });

  it('stores the new file first, then lets go of the old one', async () => {
    const calls: string[] = [];
    const assets = {
      addFromFile: vi.fn(async () => (calls.push('add'), { id: 'a_new' })),
      remove: vi.fn((id: string) => void calls.push(`remove ${id}`)),
    };
    expect(await storeNarration(assets, file, 'asset:a_old')).toBe('asset:a_new');
    expect(assets.addFromFile).toHaveBeenCalledWith(file, 'media');
    expect(calls).toEqual(['add', 'remove a_old']);
  });

  it('keeps the previous narration when the store fails', async () => {
    const assets = { addFromFile: vi.fn(async () => Promise.reject(new Error('disk full'))), remove: vi.fn() };
    await expect(storeNarration(assets, file, 'asset:a_old')).rejects.toThrow('disk full');
    expect(assets.remove).not.toHaveBeenCalled();
  });

  it('removes nothing for a narration given as an address', async () => {
    const assets = { addFromFile: vi.fn(async () => ({ id: 'a_new' })), remove: vi.fn() };
    await storeNarration(assets, file, 'https://x/y.mp3');
    await storeNarration(assets, file, undefined);
    expect(assets.remove).not.toHaveBeenCalled();
  });
});
