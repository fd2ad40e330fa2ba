// What a placement on the canvas writes: new hotspots by tool, dialog choice or dropped scene, and
// where the context menu stands.
import { newLabelHotspot } from '../../../project/document';
import { newPlacedHotspotId } from '../../../project/ids';
import type { Hotspot, HotspotPosition, Scene } from '../../../project/types';

export type CanvasTool = 'select' | 'add-info' | 'add-nav' | 'add-url' | 'add-label' | 'add-mosaic' | 'add-mosaic-poly';
export type NewHotspotType = 'info' | 'nav' | 'url' | 'media' | 'label';

/** The hotspot type a placing tool makes; mosaic tools and "select" place none. */
export const TOOL_HOTSPOT_TYPE: Partial<Record<CanvasTool, NewHotspotType>> = {
  'add-info': 'info',
  'add-nav': 'nav',
  'add-url': 'url',
  'add-label': 'label',
};

/** Titles of new hotspots in the interface language. */
export interface DefaultTitles {
  info: string;
  nav: string;
  url: string;
  media: string;
  label: string;
}

export function newHotspot(type: NewHotspotType, position: HotspotPosition, titles: DefaultTitles, id = newPlacedHotspotId()): Hotspot {
  const pos = { hlookat: position.hlookat, vlookat: position.vlookat };
  switch (type) {
    case 'info':
      return { id, type: 'info', title: titles.info, position: pos, content: '<p></p>', visual: { shape: 'info' } };
    case 'nav':
      return { id, type: 'nav', title: titles.nav, position: pos, targetSceneId: '', visual: { shape: 'arrow' } };
    case 'url':
      return { id, type: 'url', title: titles.url, position: pos, url: 'https://', visual: { shape: 'link' } };
    case 'media':
      return { id, type: 'media', title: titles.media, position: pos, mediaType: 'image', src: '', visual: { shape: 'play' } };
    case 'label':
      return newLabelHotspot(id, pos, titles.label);
  }
}

/** A navigation hotspot to a scene dropped from the scene list. */
export function newDroppedNavHotspot(target: Pick<Scene, 'id' | 'title'>, position: HotspotPosition, defaultTitle: string, id = newPlacedHotspotId()): Hotspot {
  return {
    id,
    type: 'nav',
    title: target.title || target.id || defaultTitle,
    position: { hlookat: position.hlookat, vlookat: position.vlookat },
    targetSceneId: target.id,
    visual: { shape: 'arrow' },
  };
}

export const MENU_WIDTH = 180;
export const MENU_ITEM_HEIGHT = 32;
export const MENU_MARGIN = 8;

/** The menu at the pointer, moved left or up to stay 8 px inside the window. */
export function contextMenuPosition(
  x: number,
  y: number,
  withDelete: boolean,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const height = (withDelete ? 2 : 1) * MENU_ITEM_HEIGHT + 8;
  const left = x + MENU_WIDTH > viewport.width ? viewport.width - MENU_WIDTH - MENU_MARGIN : x;
  const top = y + height > viewport.height ? viewport.height - height - MENU_MARGIN : y;
  return { left, top };
}

export interface RectLike {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function insideRect(x: number, y: number, r: RectLike): boolean {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

/** The id of the first element on an event's path that carries `data-hotspot-id`. */
export function hotspotIdOnPath(path: EventTarget[]): string | null {
  for (const t of path) {
    if (t instanceof Element && t.hasAttribute('data-hotspot-id')) return t.getAttribute('data-hotspot-id');
  }
  return null;
}

/** The scene a drop of `droppedId` onto the canvas may link to, or null when the drop does nothing. */
export function dropTarget(droppedId: string, selectedSceneId: string | null, scenes: Pick<Scene, 'id' | 'title'>[]): Pick<Scene, 'id' | 'title'> | null {
  if (!droppedId || !selectedSceneId || droppedId === selectedSceneId) return null;
  return scenes.find((s) => s.id === droppedId) ?? { id: droppedId, title: '' };
}
