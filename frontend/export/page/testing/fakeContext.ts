// A small page context for the step modules' tests: a viewer element in the document, a tour whose
// current scene the test sets, a layout manager with real slot elements and the English tables.
import { vi } from 'vitest';
import type { TourData } from '../../../runtime';
import type { PageContext } from '../context';

export const FILE_REQUEST_EN = {
  menuLabel: 'Request a file addition here',
  popupTitle: 'File Addition Request',
  sceneLabel: 'Scene',
  posLabel: 'Position',
  urlLabel: 'Scene URL',
  messageLabel: 'Message',
  contactLabel: 'Contact (optional)',
  submit: 'Compose email',
  cancel: 'Cancel',
  mailNote: 'Please attach the file to this email, or include a URL where it can be downloaded.',
};

export const PRECACHE_EN = {
  button: 'Download for offline use',
  downloading: 'Downloading… {done}/{total}',
  done: 'Download complete',
  unavailable: 'Offline downloads are not supported in this browser',
  notReady: 'Still preparing — please try again in a moment',
};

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
