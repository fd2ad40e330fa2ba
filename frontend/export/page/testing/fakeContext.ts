// A small page context for the step modules' tests: a viewer element in the document, a tour whose
// current scene the test sets, a layout manager with real slot elements and the English tables.
import { vi } from 'vitest';
import type { TourData } from '../../../runtime';
import type { PageContext } from '../context';
import { FILE_REQUEST_LABELS_FIXTURE, PRECACHE_LABELS_FIXTURE } from './labels';

export const FILE_REQUEST_EN = FILE_REQUEST_LABELS_FIXTURE.en;
export const PRECACHE_EN = PRECACHE_LABELS_FIXTURE.en;

export interface FakeScene {
  id: string;
  title?: string;
}

export function fakeContext(data: Partial<TourData> = {}) {
  document.body.innerHTML = '<div id="pano" style="position:relative"></div>';
  const viewer = document.getElementById('pano')!;
  const slots = new Map<string, HTMLDivElement>();
  const state: { scene: FakeScene | null } = { scene: { id: 's1', title: 'Hall' } };
  const ctx = {
    runtime: { screenToSpherical: vi.fn(() => ({ hlookat: 12.345, vlookat: -4.06 })) },
    data: { scenes: [], ...data },
    lang: 'en',
    labels: {},
    floorPlanLabels: {},
    fileRequestLabels: FILE_REQUEST_EN,
    precacheLabels: PRECACHE_EN,
    viewer,
    renderer: { camera: {} },
    tour: { getCurrentScene: () => state.scene },
    layout: {
      getPositionContainer(name: string) {
        if (!slots.has(name)) viewer.appendChild(slots.set(name, document.createElement('div')).get(name)!);
        return slots.get(name);
      },
    },
    uiHidden: false,
    suppressUrlUpdate: false,
    trackEvent: () => {},
    api: {},
  } as unknown as PageContext;
  return { ctx, viewer, state, slots };
}
