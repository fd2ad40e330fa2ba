import { describe, expect, it } from 'vitest';
import { MAX_DOCUMENT_DEPTH, readProjectDocument, type Dropped } from './documentReader';
import type { ProjectFile } from './types';

const pos = { hlookat: 0, vlookat: 0 };
const hotspot = (id: string, extra: Record<string, unknown> = {}) => ({ id, type: 'nav', position: pos, ...extra });

function doc(extra: Record<string, unknown> = {}, tour: Record<string, unknown> = {}): Record<string, unknown> {
  return { version: 1, meta: { name: 'P' }, tour: { scenes: [], ...tour }, ...extra };
}

/** `levels` lists inside each other: [[[…]]]. */
function nestedLists(levels: number): unknown {
  let v: unknown = [];
  for (let i = 1; i < levels; i++) v = [v];
  return v;
}

function accepted(input: unknown): { doc: ProjectFile; dropped: Dropped } {
  const read = readProjectDocument(input);
  if (!read.ok) throw new Error(`refused: ${read.refusal.reason}`);
  return read;
}

describe('reading an opened document', () => {
  it.each([
    ['null', null, { reason: 'notProject' }],
    ['a list', [1, 2], { reason: 'notProject' }],
    ['a text', 'project', { reason: 'notProject' }],
    ['version 2', doc({ version: 2 }), { reason: 'version', version: 2 }],
    ['version as text', doc({ version: '1' }), { reason: 'version', version: '1' }],
    ['no tour', { version: 1 }, { reason: 'noScenes' }],
    ['scenes not a list', doc({}, { scenes: { a: 1 } }), { reason: 'noScenes' }],
    ['60 000 lists nested in a scene', doc({}, { scenes: [{ id: 's', data: { x: nestedLists(60000) } }] }), { reason: 'tooDeep' }],
    // The document, the tour, the scene list and the scene are four levels above the lists.
    ['nesting one level past the limit', doc({}, { scenes: [{ id: 's', data: nestedLists(MAX_DOCUMENT_DEPTH - 3) }] }), { reason: 'tooDeep' }],
  ])('refuses %s', (_name, input, refusal) => {
    expect(readProjectDocument(input)).toEqual({ ok: false, refusal });
  });

  it('keeps a document that holds up as it is, sharing every record', () => {
    const scene = {
      id: 's',
      title: 'S',
      hotspots: [hotspot('h'), { id: 'l', type: 'custom', position: pos, data: { __tl360_kind: 'label' } }],
      dateVariants: [{ id: 'd' }],
      models: [{ url: 'asset:m' }],
      data: { panoEdit: { roll: 1, mosaics: [{ id: 'm1' }] } },
      extra: { kept: true },
    };
    const input = doc(
      {
        skinLayout: { widgets: [{ id: 'w', type: 'image' }] },
        mobileSkinLayout: { portrait: { widgets: [] }, landscape: {}, landscapeSameAsPortrait: true },
        snapshots: [{ id: 'snap', name: 'n', createdAt: '', data: { scenes: [scene], settings: {}, skin: {} } }],
        assets: [{ id: 'a', fileName: 'a.jpg', type: 'panorama' }],
        future: 1,
      },
      { scenes: [scene, { id: 'bare' }], settings: { floorPlans: [{ id: 'f', name: 'F' }], guidedTours: [{ id: 'g', steps: [{}] }] } },
    );
    const { doc: out, dropped } = accepted(input);
    expect(dropped).toEqual({});
    expect(out).toEqual(input);
    expect(out.tour.scenes[0]).toBe(scene);
    expect(out.snapshots).toBe(input.snapshots);
  });

  it('accepts nesting up to the limit', () => {
    expect(accepted(doc({}, { scenes: [{ id: 's', data: nestedLists(MAX_DOCUMENT_DEPTH - 4) }] })).dropped).toEqual({});
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>, (d: ProjectFile) => unknown, unknown, Dropped]>([
    [
      'scenes that are no record or have no text id',
      {},
      { scenes: [null, 5, 's', { id: 7 }, { id: 'ok' }] },
      (d) => d.tour.scenes.map((s) => s.id),
      ['ok'],
      { scene: 4 },
    ],
    [
      'hotspots that are no record or have no text id, keeping odd types and positions',
      {},
      {
        scenes: [
          {
            id: 's',
            hotspots: [null, 3, { id: 5 }, hotspot('t', { type: 'teleport' }), hotspot('p', { position: { hlookat: '10', vlookat: 'x' } }), hotspot('ok'), { id: 'np', type: 'info' }, { id: 'nt' }],
          },
        ],
      },
      (d) => d.tour.scenes[0].hotspots.map((h) => h.id),
      ['t', 'p', 'ok', 'np', 'nt'],
      { hotspot: 3 },
    ],
    ['a hotspot list that is no list', {}, { scenes: [{ id: 's', hotspots: 'x' }] }, (d) => 'hotspots' in d.tour.scenes[0], false, { hotspot: 1 }],
    [
      'date variants, models and mosaic regions',
      {},
      { scenes: [{ id: 's', dateVariants: [{ id: 'd' }, {}], models: [3, { id: 1 }, { url: 'u' }], data: { panoEdit: { mosaics: [null, { id: 'm' }] } } }] },
      (d) => {
        const s = d.tour.scenes[0];
        return [s.dateVariants!.length, s.models!.length, (s.data!.panoEdit as { mosaics: unknown[] }).mosaics.length];
      },
      [1, 2, 1],
      { dateVariant: 1, model: 1, mosaic: 1 },
    ],
    [
      'floor plans, guided tours and their steps',
      {},
      {
        settings: {
          floorPlan: 5,
          floorPlans: [{ id: 'f', name: 3 }, { id: 'g', image: null }, { name: 'no id' }],
          guidedTours: [{ steps: [] }, { id: 't', steps: [null, { narrationUrl: 'u' }] }, { id: 'u', steps: 'x' }],
        },
      },
      (d) => [d.tour.settings.floorPlan, d.tour.settings.floorPlans!.map((f) => f.id), d.tour.settings.guidedTours!.map((g) => [g.id, g.steps?.length])],
      [5, ['f', 'g'], [['t', 1], ['u', undefined]]],
      { floorPlan: 1, guidedTour: 1, guidedTourStep: 2 },
    ],
    [
      'widgets of the desktop and mobile layouts',
      {
        skinLayout: { widgets: [{ id: 'w' }, { type: 'text' }, { id: 'ok', type: 'text' }] },
        mobileSkinLayout: { portrait: { widgets: [null] }, landscape: { widgets: [{ id: 'm', type: 'image' }] }, landscapeSameAsPortrait: false },
      },
      {},
      (d) => [d.skinLayout.widgets!.map((w) => w.id), (d.mobileSkinLayout!.portrait.widgets as unknown[]).length, (d.mobileSkinLayout!.landscape.widgets as unknown[]).length],
      [['w', 'ok'], 0, 1],
      { widget: 2 },
    ],
    ['a mobile layout without its orientations', { mobileSkinLayout: { portrait: 1 } }, {}, (d) => d.mobileSkinLayout, null, { layout: 1 }],
    ['sections that are no record', { meta: 'x', skin: [1], skinLayout: 3, editor: true }, { settings: 'fast' }, (d) => [d.meta, d.skin, d.skinLayout, d.editor, d.tour.settings], [undefined, undefined, undefined, undefined, undefined], { section: 5 }],
    [
      'snapshots and the scenes inside them',
      { snapshots: [null, { id: 'x' }, { id: 'ok', data: { scenes: [{ id: 's' }, 4] } }] },
      {},
      (d) => d.snapshots.map((s) => [s.id, s.data?.scenes?.length]),
      [['x', undefined], ['ok', 1]],
      { snapshot: 1, scene: 1 },
    ],
    ['asset records', { assets: [{ id: 'a' }, { id: 'b', fileName: 'b.jpg' }, 'c', { fileName: 'd.jpg' }] }, {}, (d) => d.assets!.map((a) => a.id), ['a', 'b'], { asset: 2 }],
  ])('leaves out %s, and counts what it left out', (_name, extra, tour, pick, kept, dropped) => {
    const read = accepted(doc(extra, tour));
    expect(pick(read.doc)).toEqual(kept);
    expect(read.dropped).toEqual(dropped);
  });

  it('changes nothing of the input it reads', () => {
    const input = doc({}, { scenes: [{ id: 's', hotspots: [null, hotspot('h')] }] });
    const before = JSON.stringify(input);
    accepted(input);
    expect(JSON.stringify(input)).toBe(before);
  });
});
