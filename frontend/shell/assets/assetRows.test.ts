import { describe, expect, it } from 'vitest';
import type { AssetUsage } from '../../project/types';
import { sizeText } from '../settings/cacheMove';
import { assetPreview, buildRows, chipText, roleText } from './assetRows';
import { formatBytes } from './formatBytes';

const rec = (id: string, fileName: string, size = 1) => ({ id, fileName, size, type: 'panorama', mime: '', blobUrl: '' });
const t = (k: string) => `<${k}>`;

describe('asset panel rows', () => {
  it('puts unused assets first, each group by name', () => {
    const usage = new Map<string, AssetUsage[]>([['b', [{ kind: 'scene-pano', sceneId: 's' }]]]);
    const rows = buildRows([rec('b', 'b.jpg'), rec('c', 'c.jpg'), rec('a', 'a.jpg')], usage);
    expect(rows.map((r) => [r.id, r.refCount])).toEqual([
      ['a', 0],
      ['c', 0],
      ['b', 1],
    ]);
  });

  it.each([
    [{ kind: 'scene-pano', sceneId: 's1', sceneTitle: 'Hall' }, '🌐 Hall'],
    [{ kind: 'scene-pano', sceneId: 's1', sceneTitle: '' }, '🌐 '],
    [{ kind: 'scene-pano', sceneId: 's1' }, '🌐 s1'],
    [{ kind: 'scene-cubemap', sceneTitle: 'C' }, '🌐 C (<assetPanel.sceneCubemap>)'],
    [{ kind: 'scene-thumb', sceneTitle: 'C' }, '📷 C <assetPanel.sceneThumb>'],
    [{ kind: 'hotspot-media', sceneTitle: 'C', hotspotId: 'h1' }, '📌 C / h1'],
    [{ kind: 'floorplan', floorPlanId: 'f1', floorPlanName: '' }, '🗺 f1'],
    [{ kind: 'floorplan-legacy' }, '🗺 (<assetPanel.floorplanLegacy>)'],
  ])('labels a %o use', (usage, text) => {
    expect(chipText(usage as AssetUsage, t)).toBe(text);
  });

  it('names a role in the interface language, and an unknown one as it is', () => {
    expect([roleText('thumbnail', t), roleText('floorplan', t), roleText('legacy-kind', t)]).toEqual([
      '<assetPanel.role.thumbnail>',
      '<assetPanel.role.floorplan>',
      'legacy-kind',
    ]);
  });
});

describe('sizes', () => {
  it.each([
    [0, '0.0 MB'],
    [1024 * 1048576, '1.00 GB'],
    [1023.96 * 1048576, '1024.0 MB'],
    [1610612736, '1.50 GB'],
  ])('the settings dialog shows %d bytes as %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it('the asset panel formats bytes', () => {
    expect([formatBytes(0), formatBytes(1536), formatBytes(12 * 1048576)]).toEqual(['0 B', '1.5 KB', '12.0 MB']);
  });
});

describe('row previews', () => {
  it.each([
    ['image/jpeg', 'a.jpg', 'image'],
    ['', 'plan.PNG', 'image'],
    ['application/pdf', 'doc.pdf', 'pdf'],
    ['application/octet-stream', 'doc.pdf', 'pdf'],
    ['video/mp4', 'walk.mp4', 'video'],
    ['audio/mpeg', 'bgm.mp3', 'audio'],
    ['', 'notes.docx', 'file'],
  ])('%s %s shows %s', (mime, name, preview) => expect(assetPreview(mime, name)).toBe(preview));
});
