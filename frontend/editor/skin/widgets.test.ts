import { describe, expect, it, vi } from 'vitest';
import { clickActionRecord, newWidget, shownTextColor, storeWidgetPicture, widgetPreviewText, writeWidgetBackground } from './widgets';
import { runtimeDesktopLayout } from './layoutRuntime';

const texts = { image: '(image)', noImage: '(no image)', empty: '(…)' };
const base = { anchor: 'top-left', offsetX: 16, offsetY: 16, onClick: { action: 'none' } };

describe('a new widget', () => {
  it.each([
    ['text', { content: 'Text', style: { fontSize: 14, color: '#ffffff', backgroundColor: 'rgba(0,0,0,0.6)', paddingY: 6, paddingX: 10, borderRadius: 6 } }],
    ['button', { content: 'Button', style: { fontSize: 13, color: '#ffffff', backgroundColor: 'rgba(0,0,0,0.7)', paddingY: 8, paddingX: 14, borderRadius: 6 } }],
    ['image', { content: '', style: {}, imageWidth: 120, imageOpacity: 1, imageFit: 'contain' }],
    [
      'scene-title',
      { content: '', prefix: '', suffix: '', style: { fontSize: 16, color: '#ffffff', backgroundColor: 'rgba(0,0,0,0.5)', paddingY: 6, paddingX: 12, borderRadius: 6 } },
    ],
  ] as const)('%s', (type, values) => {
    expect(newWidget(type, 'w1')).toEqual({ id: 'w1', type, ...base, ...values });
  });

  it('widgets share no style record', () => {
    const a = newWidget('text');
    const b = newWidget('text');
    (a.style as Record<string, unknown>).fontSize = 99;
    expect((b.style as Record<string, unknown>).fontSize).toBe(14);
    expect(a.id).not.toBe(b.id);
    expect(a.id).toMatch(/^[0-9a-z]{1,8}$/);
  });
});

describe('card preview text', () => {
  it.each([
    ['plain text', { type: 'text', content: 'Hello' }, 'Hello'],
    ['markup removed, cut to 20', { type: 'text', content: 'Welcome to <b>our</b> lovely old house' }, 'Welcome to our lovel'],
    ['only tags', { type: 'button', content: '<br><img src="x">' }, '(…)'],
    ['image with picture', { type: 'image', imageAsset: 'asset:a1' }, '(image)'],
    ['text turned image', { type: 'image', content: 'Text' }, '(no image)'],
    ['scene title', { type: 'scene-title', prefix: 'Now: ', suffix: ' ★' }, 'Now: {scene} ★'],
    ['scene title without affixes', { type: 'scene-title' }, '{scene}'],
  ])('%s', (_name, w, text) => {
    expect(widgetPreviewText({ id: 'x', ...w }, texts)).toBe(text);
  });
});

describe('widget controls', () => {
  it.each([
    ['none', { action: 'none' }],
    ['navigate', { action: 'navigate', targetSceneId: '' }],
    ['openUrl', { action: 'openUrl', url: 'https://' }],
    ['openPopup', { action: 'openPopup', content: '' }],
  ] as const)('choosing %s starts a fresh record', (action, record) => {
    expect(clickActionRecord(action)).toEqual(record);
  });

  it.each([
    [undefined, '#ffffff'],
    ['#ff0000', '#ff0000'],
    ['  #0a0b0c; ', '#0a0b0c'],
    [';', '#ffffff'],
  ])('text colour %j shows as %s', (c, shown) => expect(shownTextColor(c)).toBe(shown));

  it.each([
    ['opacity 0.25 on the default', undefined, undefined, 0.25, 'rgba(0,0,0,0.25)'],
    ['a picked colour keeps the opacity', { backgroundColor: 'rgba(0,0,0,0.7)' }, '#ff0000', undefined, 'rgba(255,0,0,0.70)'],
    ['a pick without colour keeps the colour', { backgroundColor: 'rgba(16,32,48,0.5)' }, undefined, undefined, 'rgba(16,32,48,0.50)'],
    ['a short hex is widened', undefined, '#fff', undefined, 'rgba(255,255,255,0.60)'],
  ])('background: %s', (_name, style, hex, alpha, text) => {
    expect(writeWidgetBackground(style, hex, alpha)).toBe(text);
  });
});

describe('desktop layout for the runtime', () => {
  const resolve = (ref: string) => `blob:${ref.slice(6)}`;

  it.each([
    ['absent menu', {}, false],
    ['menu without visible', { sceneMenu: { width: 300 } }, false],
    ['truthy but not true', { sceneMenu: { visible: 'yes' } }, false],
    ['visible true', { sceneMenu: { visible: true, position: 'right' } }, true],
  ])('%s: scene menu shown = %s', (_name, layout, shown) => {
    const out = runtimeDesktopLayout(layout, resolve);
    expect((out.sceneMenu as Record<string, unknown>).visible).toBe(shown);
    expect(out.sceneMenu).toEqual({ ...((layout as Record<string, object>).sceneMenu ?? {}), visible: shown });
  });

  it('resolves image widgets only, and leaves the project record alone', () => {
    const layout = { widgets: [{ id: 'a', type: 'image', imageAsset: 'asset:p1' }, { id: 'b', type: 'text', imageAsset: 'asset:p2' }] };
    const out = runtimeDesktopLayout(layout, resolve);
    expect(out.widgets!.map((w) => w.imageAsset)).toEqual(['blob:p1', 'asset:p2']);
    expect(layout.widgets[0].imageAsset).toBe('asset:p1');
    expect(layout).not.toHaveProperty('sceneMenu');
  });
});

describe('choosing a widget picture', () => {
  function fakeStore(fail = false) {
    const removed: string[] = [];
    const store = {
      add: vi.fn(async (f: File) => {
        if (fail) throw new Error('disk full');
        return { id: `new-${f.name}` };
      }),
      remove: (id: string) => removed.push(id),
      parseRef: (ref: string) => (ref.startsWith('asset:') ? ref.slice(6) : null),
      makeRef: (id: string) => `asset:${id}`,
    };
    return { store, removed };
  }
  const png = new File([new Uint8Array([1])], 'logo.PNG');

  it('stores the new picture, then drops the old one', async () => {
    const { store, removed } = fakeStore();
    const patches: unknown[] = [];
    const outcome = await storeWidgetPicture(png, { id: 'w', type: 'image', imageAsset: 'asset:old' }, store, (p) => patches.push(p));
    expect(outcome).toBe('stored');
    expect(patches).toEqual([{ imageAsset: 'asset:new-logo.PNG' }]);
    expect(removed).toEqual(['old']);
  });

  it('a failed store keeps the previous picture and its reference', async () => {
    const { store, removed } = fakeStore(true);
    const write = vi.fn();
    expect(await storeWidgetPicture(png, { id: 'w', type: 'image', imageAsset: 'asset:old' }, store, write)).toBe('failed');
    expect(write).not.toHaveBeenCalled();
    expect(removed).toEqual([]);
  });

  it.each(['photo.tiff', 'doc.pdf', 'noext'])('refuses %s without storing anything', async (name) => {
    const { store } = fakeStore();
    const write = vi.fn();
    expect(await storeWidgetPicture(new File([], name), { id: 'w', type: 'image' }, store, write)).toBe('unsupported');
    expect(store.add).not.toHaveBeenCalled();
    expect(write).not.toHaveBeenCalled();
  });
});
