// Plain rules of the layout widgets: a new widget's values, the card header's preview text, the
// click-action records and the colours the style controls show.
import type { LayoutWidget } from '../../project/types';
import { buildSurface, parseSurface } from './surface';

export const WIDGET_TYPES = ['text', 'button', 'image', 'scene-title'] as const;
export type WidgetType = (typeof WIDGET_TYPES)[number];
export const CLICK_ACTIONS = ['none', 'navigate', 'openUrl', 'openPopup'] as const;
export type ClickAction = (typeof CLICK_ACTIONS)[number];

export const IMAGE_ACCEPT = 'image/jpeg,image/png,image/webp,image/gif,image/bmp';
export const URL_SCHEME_PREFIX = 'https://';
export const DEFAULT_WIDGET_BG = 'rgba(0,0,0,0.6)';

const TYPE_DEFAULTS: Record<WidgetType, Partial<LayoutWidget>> = {
  text: {
    content: 'Text',
    style: { fontSize: 14, color: '#ffffff', backgroundColor: 'rgba(0,0,0,0.6)', paddingY: 6, paddingX: 10, borderRadius: 6 },
  },
  button: {
    content: 'Button',
    style: { fontSize: 13, color: '#ffffff', backgroundColor: 'rgba(0,0,0,0.7)', paddingY: 8, paddingX: 14, borderRadius: 6 },
  },
  image: { style: {}, imageWidth: 120, imageOpacity: 1, imageFit: 'contain' },
  'scene-title': {
    style: { fontSize: 16, color: '#ffffff', backgroundColor: 'rgba(0,0,0,0.5)', paddingY: 6, paddingX: 12, borderRadius: 6 },
    prefix: '',
    suffix: '',
  },
};

export function newWidgetId(): string {
  return Math.random().toString(36).slice(2, 10);
}

export function newWidget(type: WidgetType, id: string = newWidgetId()): LayoutWidget {
  return {
    id,
    type,
    anchor: 'top-left',
    offsetX: 16,
    offsetY: 16,
    content: '',
    style: {},
    onClick: { action: 'none' },
    ...structuredClone(TYPE_DEFAULTS[type]),
  };
}

export interface PreviewTexts {
  image: string;
  noImage: string;
  empty: string;
}

/** The card header's one-line summary of a widget. */
export function widgetPreviewText(w: LayoutWidget, texts: PreviewTexts): string {
  if (w.type === 'image') return w.imageAsset ? texts.image : texts.noImage;
  if (w.type === 'scene-title') return `${String(w.prefix ?? '')}{scene}${String(w.suffix ?? '')}`;
  const plain = String(w.content ?? '').replace(/<[^>]*>/g, '');
  return plain ? plain.slice(0, 20) : texts.empty;
}

/** A fresh click record for the chosen action (switching always starts over). */
export function clickActionRecord(action: ClickAction): Record<string, unknown> {
  switch (action) {
    case 'navigate':
      return { action, targetSceneId: '' };
    case 'openUrl':
      return { action, url: URL_SCHEME_PREFIX };
    case 'openPopup':
      return { action, content: '' };
    default:
      return { action: 'none' };
  }
}

/** The text colour as the picker shows it: stray characters removed, white when nothing is left. */
export function shownTextColor(color: unknown): string {
  const cleaned = typeof color === 'string' ? color.replace(/[^#\w]/g, '') : '';
  return cleaned || '#ffffff';
}

export function widgetBackground(style: Record<string, unknown> | undefined) {
  const bg = style?.backgroundColor;
  return parseSurface(typeof bg === 'string' ? bg : DEFAULT_WIDGET_BG);
}

export function writeWidgetBackground(style: Record<string, unknown> | undefined, hex: string | undefined, alpha?: number): string {
  const cur = widgetBackground(style);
  return buildSurface(hex || cur.hex, alpha ?? cur.alpha);
}

const PICTURE_EXT = /\.(jpe?g|png|webp|gif|bmp)$/i;
export const isSupportedPicture = (name: string): boolean => PICTURE_EXT.test(name);

export interface PictureStore {
  add: (file: File) => Promise<{ id: string }>;
  remove: (id: string) => void;
  parseRef: (ref: string) => string | null;
  makeRef: (id: string) => string;
}

export type PictureOutcome = 'stored' | 'unsupported' | 'failed';

/**
 * Stores a chosen picture for an image widget. The new file is stored first; only once that
 * succeeded is the old picture dropped and the reference rewritten, so a failed store keeps it.
 */
export async function storeWidgetPicture(
  file: File,
  widget: LayoutWidget,
  store: PictureStore,
  write: (patch: Partial<LayoutWidget>) => void,
): Promise<PictureOutcome> {
  if (!isSupportedPicture(file.name)) return 'unsupported';
  let record: { id: string };
  try {
    record = await store.add(file);
  } catch {
    return 'failed';
  }
  const oldId = typeof widget.imageAsset === 'string' ? store.parseRef(widget.imageAsset) : null;
  write({ imageAsset: store.makeRef(record.id) });
  if (oldId && oldId !== record.id) store.remove(oldId);
  return 'stored';
}
