import { describe, expect, it } from 'vitest';
import { routeShortcut, stepScene, type ShortcutContext } from './shortcuts';

const base: ShortcutContext = {
  editable: false,
  inDialog: false,
  hotspotSelected: false,
  sceneSelected: false,
  selectionIsScene: false,
  clipboardHasHotspot: false,
  sceneCount: 0,
};

function key(spec: string) {
  const parts = spec.split('+');
  const k = parts.pop()!;
  return { key: k, ctrlKey: parts.includes('Ctrl'), metaKey: parts.includes('Meta'), shiftKey: parts.includes('Shift') };
}

const hotspot = { hotspotSelected: true, sceneSelected: true };
const scene = { sceneSelected: true, selectionIsScene: true };

describe('shortcut routing', () => {
  it.each<[string, Partial<ShortcutContext>, string | null]>([
    ['Ctrl+s', {}, 'save'],
    ['Ctrl+Shift+S', { editable: true }, 'saveAs'],
    ['Meta+s', { inDialog: true }, 'save'],
    ['Ctrl+e', {}, 'export'],
    ['Ctrl+z', { editable: true }, 'undo'],
    ['Ctrl+Shift+Z', {}, 'redo'],
    ['Ctrl+y', {}, 'redo'],
    ['Ctrl+n', {}, 'newProject'],
    ['Ctrl+o', { editable: true }, 'openProject'],
    ['Ctrl+o', { inDialog: true }, null],
    ['Ctrl+c', hotspot, 'copyHotspot'],
    ['Ctrl+c', { ...hotspot, editable: true }, null],
    ['Ctrl+c', scene, null],
    ['Ctrl+v', { ...scene, clipboardHasHotspot: true }, 'pasteHotspot'],
    ['Ctrl+v', scene, null],
    ['Ctrl+d', hotspot, 'duplicateHotspot'],
    ['Delete', hotspot, 'deleteHotspot'],
    ['Backspace', { ...hotspot, editable: true }, null],
    ['Delete', { ...hotspot, inDialog: true }, null],
    ['Backspace', scene, 'deleteScene'],
    ['Delete', {}, null],
    ['Escape', hotspot, 'reselectScene'],
    ['Escape', {}, 'clearSelection'],
    ['Escape', { inDialog: true }, null],
    ['Tab', { sceneCount: 3 }, 'nextScene'],
    ['Shift+Tab', { sceneCount: 3 }, 'previousScene'],
    ['Tab', { sceneCount: 0 }, null],
    ['Tab', { sceneCount: 3, inDialog: true }, null],
    ['a', {}, null],
  ])('%s with %o → %s', (k, ctx, expected) => {
    expect(routeShortcut(key(k), { ...base, ...ctx })).toBe(expected);
  });

  it.each<[string | null, boolean, string | null]>([
    ['c', false, 'a'],
    ['a', true, 'c'],
    ['b', false, 'c'],
    [null, false, 'a'],
    ['gone', true, 'a'],
  ])('a Tab step from %s (backwards %s) lands on %s', (from, back, expected) => {
    expect(stepScene(['a', 'b', 'c'], from, back)).toBe(expected);
  });
});
