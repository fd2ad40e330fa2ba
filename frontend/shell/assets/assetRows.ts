// What the asset panel lists: one row per asset with the places that use it, unused first.
import { FALLBACK_MIME, guessMime } from '../../project/mime';
import type { AssetUsage } from '../../project/types';
import type { AssetRecord } from '../../stores/assets';

export interface AssetRow {
  id: string;
  fileName: string;
  size: number;
  width?: number;
  height?: number;
  type: string;
  blobUrl: string;
  /** What the row's preview shows: the picture itself, or an icon of the file's kind. */
  preview: AssetPreview;
  refCount: number;
  refs: AssetUsage[];
}

export type AssetPreview = 'image' | 'video' | 'audio' | 'pdf' | 'file';

/** The preview of a stored file by its type (or, when that is missing, its name). */
export function assetPreview(mime: string, fileName: string): AssetPreview {
  const type = mime && mime !== FALLBACK_MIME ? mime : guessMime(fileName);
  if (type === 'application/pdf') return 'pdf';
  const kind = type.split('/')[0];
  return kind === 'image' || kind === 'video' || kind === 'audio' ? kind : 'file';
}

export function buildRows(records: Iterable<AssetRecord>, usage: Map<string, AssetUsage[]>): AssetRow[] {
  const rows = [...records].map((r) => {
    const refs = usage.get(r.id) ?? [];
    return { id: r.id, fileName: r.fileName, size: r.size, width: r.width, height: r.height, type: r.type, blobUrl: r.blobUrl, preview: assetPreview(r.mime, r.fileName), refCount: refs.length, refs };
  });
  return rows.sort((a, b) => {
    if ((a.refCount === 0) !== (b.refCount === 0)) return a.refCount === 0 ? -1 : 1;
    return a.fileName.localeCompare(b.fileName);
  });
}

type T = (key: string) => string;

const ROLE_KEYS: Record<string, string> = {
  panorama: 'assetPanel.role.panorama',
  thumbnail: 'assetPanel.role.thumbnail',
  media: 'assetPanel.role.media',
  floorplan: 'assetPanel.role.floorplan',
};

/** The role in the interface language; a role this version does not know is shown as it is. */
export function roleText(type: string, t: T): string {
  const key = ROLE_KEYS[type];
  return key ? t(key) : type;
}

export function chipText(u: AssetUsage, t: T): string {
  const scene = u.sceneTitle ?? u.sceneId ?? '';
  const hotspot = u.hotspotTitle ?? u.hotspotId ?? '';
  switch (u.kind) {
    case 'scene-pano':
      return `🌐 ${scene}`;
    case 'scene-cubemap':
      return `🌐 ${scene} (${t('assetPanel.sceneCubemap')})`;
    case 'scene-thumb':
      return `📷 ${scene} ${t('assetPanel.sceneThumb')}`;
    case 'hotspot-media':
      return `📌 ${scene} / ${hotspot}`;
    case 'hotspot-info-image':
      return `🖼 ${scene} / ${hotspot}`;
    case 'hotspot-info-attachment':
      return `📎 ${scene} / ${hotspot}`;
    case 'floorplan':
      return `🗺 ${u.floorPlanName || u.floorPlanId || ''}`;
    case 'floorplan-legacy':
      return `🗺 (${t('assetPanel.floorplanLegacy')})`;
    case 'scene-bgm':
      return `🎵 ${scene}`;
    case 'scene-nadir':
    case 'scene-zenith':
      return `⭕ ${scene}`;
    case 'scene-model':
      return `🧊 ${scene}`;
    case 'date-variant':
    case 'date-variant-thumb':
      return `📅 ${scene}`;
    case 'guided-tour-narration':
      return '🎙';
    case 'widget-image':
    case 'mobile-layout':
      return '🧩';
    case 'snapshot':
      return '📸';
    default:
      return u.sceneId !== undefined ? `📝 ${scene}` : '📝';
  }
}
