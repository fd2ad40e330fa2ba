import { describe, expect, it } from 'vitest';
import { contextMenuPosition, dropTarget, hotspotIdOnPath, newDroppedNavHotspot, newHotspot, type NewHotspotType } from './placement';

const titles = { info: 'Info', nav: 'Go', url: 'Link', media: 'Media', label: 'Label' };
const pos = { hlookat: 12.5, vlookat: -3 };

describe('new hotspots', () => {
  it.each<[NewHotspotType, Record<string, unknown>]>([
    ['info', { type: 'info', title: 'Info', content: '<p></p>', visual: { shape: 'info' } }],
    ['nav', { type: 'nav', title: 'Go', targetSceneId: '', visual: { shape: 'arrow' } }],
    ['url', { type: 'url', title: 'Link', url: 'https://', visual: { shape: 'link' } }],
    ['media', { type: 'media', title: 'Media', mediaType: 'image', src: '', visual: { shape: 'play' } }],
    ['label', { type: 'custom', title: '', titleHtml: '<p>Label</p>', data: { __tl360_kind: 'label' } }],
  ])('%s', (type, fields) => {
    const h = newHotspot(type, pos, titles);
    expect(h).toMatchObject({ ...fields, position: pos });
    expect(h.id).toMatch(/^h_[0-9a-z]+_[0-9a-z]{1,3}$/);
    expect(h.position).not.toBe(pos);
  });

  it('a label carries its element', () => {
    expect(newHotspot('label', pos, titles).createElement?.().textContent).toBe('Label');
  });

  it.each([
    ['its title', { id: 'scene_b', title: 'Kitchen' }, 'Kitchen'],
    ['its id without a title', { id: 'scene_b', title: '' }, 'scene_b'],
    ['the default without either', { id: '', title: '' }, 'Go'],
  ])('a dropped scene names the hotspot after %s', (_, target, title) => {
    expect(newDroppedNavHotspot(target, pos, 'Go')).toMatchObject({ type: 'nav', title, targetSceneId: target.id, visual: { shape: 'arrow' }, position: pos });
  });

  const scenes = [
    { id: 'a', title: 'A' },
    { id: 'b', title: 'B' },
  ];
  it.each([
    ['another scene', 'b', 'a', { id: 'b', title: 'B' }],
    ['the selected scene onto itself', 'a', 'a', null],
    ['no id', '', 'a', null],
    ['nothing selected', 'b', null, null],
    ['an unknown id', 'zz', 'a', { id: 'zz', title: '' }],
  ])('dropping %s', (_, dropped, selected, expected) => {
    expect(dropTarget(dropped, selected, scenes)).toEqual(expected);
  });
});

describe('context menu', () => {
  const viewport = { width: 1000, height: 600 };
  it.each([
    ['inside the window', 100, 100, false, { left: 100, top: 100 }],
    ['near the right edge', 900, 100, false, { left: 812, top: 100 }],
    ['near the bottom, one item', 100, 580, false, { left: 100, top: 552 }],
    ['near the bottom, with delete', 100, 580, true, { left: 100, top: 520 }],
    ['at the corner, with delete', 990, 590, true, { left: 812, top: 520 }],
    ['exactly fitting', 820, 560, false, { left: 820, top: 560 }],
  ])('%s', (_, x, y, withDelete, expected) => {
    expect(contextMenuPosition(x, y, withDelete, viewport)).toEqual(expected);
  });

  it('finds the hotspot under the pointer on the event path', () => {
    const outer = document.createElement('div');
    outer.setAttribute('data-hotspot-id', 'h_outer');
    const inner = document.createElement('span');
    const mark = document.createElement('i');
    mark.setAttribute('data-hotspot-id', 'h_inner');
    expect(hotspotIdOnPath([inner, outer, document.body])).toBe('h_outer');
    expect(hotspotIdOnPath([mark, outer])).toBe('h_inner');
    expect(hotspotIdOnPath([inner, document.body, window])).toBeNull();
  });
});
