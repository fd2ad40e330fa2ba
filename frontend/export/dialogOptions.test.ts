import { describe, expect, it } from 'vitest';
import {
  credentialError,
  cpuPresets,
  estimateAssetBytes,
  estimateSinglefileBytes,
  initialExportOptions,
  overSinglefileLimit,
  passwordTooLongForBcrypt,
  scenesForExport,
  setMode,
  setPassword,
  setServerAuthEnabled,
  setViewerPackage,
  setZipOutput,
  SINGLEFILE_LIMIT_BYTES,
  type EstimatedAsset,
} from './dialogOptions';
import type { Scene } from '../project/types';

const pano: EstimatedAsset = { id: 'a', fileName: 'Pano.JPG', size: 9_000_000, width: 8192, height: 4096 };
const jpeg4k = { maxImageSize: 4096, jpegQuality: 85, imageFormat: 'jpeg' as const };

describe('processor presets and the starting options', () => {
  it.each([
    [8, { eco: 1, balanced: 4, fastest: 8 }],
    [1, { eco: 1, balanced: 1, fastest: 1 }],
    [3, { eco: 1, balanced: 2, fastest: 3 }],
  ])('%i processors', (n, presets) => {
    expect(cpuPresets(n)).toEqual(presets);
    expect(initialExportOptions('en', n)).toMatchObject({ exportThreads: presets.balanced, language: 'en', mode: 'webserver' });
  });
});

describe('size estimate', () => {
  it('scales a large JPEG to the size limit at the quality’s bits per pixel', () => {
    expect(estimateAssetBytes(pano, jpeg4k)).toBe(747110);
    expect(estimateAssetBytes(pano, { ...jpeg4k, imageFormat: 'webp' })).toBe(522977);
    expect(estimateSinglefileBytes([pano], new Set(['a']), 5000, jpeg4k)).toBe(1023541 + 5000 + 307200);
  });

  it.each([
    ['kept as stored at quality 100, JPEG, no resize', pano, { maxImageSize: 0, jpegQuality: 100, imageFormat: 'jpeg' as const }],
    ['a video is never re-encoded', { ...pano, fileName: 'walk.mp4' }, jpeg4k],
    ['an image of unknown size counts as stored', { ...pano, width: undefined }, jpeg4k],
  ])('%s', (_name, asset, options) => {
    expect(estimateAssetBytes(asset, options)).toBe(asset.size);
  });

  it('clamps the quality and never upscales', () => {
    const small = { ...pano, width: 2000, height: 1000 };
    expect(estimateAssetBytes(small, { maxImageSize: 4096, jpegQuality: 10, imageFormat: 'jpeg' })).toBe(Math.round((2000 * 1000 * 0.15) / 8));
  });

  it('counts only referenced assets', () => {
    const other = { ...pano, id: 'b' };
    expect(estimateSinglefileBytes([pano, other], new Set(['b']), 0, jpeg4k)).toBe(1023541 + 307200);
    expect(estimateSinglefileBytes([pano], new Set(), 0, jpeg4k)).toBe(307200);
  });

  it('with a password counts the envelope’s Base64 of the embedded document', () => {
    expect(estimateSinglefileBytes([pano], new Set(['a']), 0, { ...jpeg4k, password: 'pw' })).toBe(Math.round(1023541 * (4 / 3)) + 307200);
    // 170 MiB of embedded assets fit without a password; encrypted they pass the limit, which a
    // flat 5 % allowance would not show.
    const big = { id: 'v', fileName: 'v.mp4', size: Math.round((170 * 1024 * 1024) / 1.37) };
    const keep = { maxImageSize: 0, jpegQuality: 100, imageFormat: 'jpeg' as const };
    expect(overSinglefileLimit(estimateSinglefileBytes([big], new Set(['v']), 0, keep))).toBe(false);
    expect(overSinglefileLimit(estimateSinglefileBytes([big], new Set(['v']), 0, { ...keep, password: 'pw' }))).toBe(true);
  });

  it('blocks only above the limit', () => {
    expect(overSinglefileLimit(SINGLEFILE_LIMIT_BYTES)).toBe(false);
    expect(overSinglefileLimit(SINGLEFILE_LIMIT_BYTES + 1)).toBe(true);
  });
});

describe('credential checks', () => {
  it.each([
    [{ username: '', password: '' }, 'serverAuthErrorEmpty'],
    [{ username: 'a', password: '' }, 'serverAuthErrorEmpty'],
    [{ username: 'a:b', password: 'p' }, 'serverAuthErrorUsernameColon'],
    [{ username: 'a\nb', password: 'p' }, 'serverAuthErrorUsernameInvalid'],
    [{ username: 'a\u0085', password: 'p' }, 'serverAuthErrorUsernameInvalid'],
    [{ username: 'a', password: 'p\u007f' }, 'serverAuthErrorPasswordInvalid'],
    [{ username: 'a:\n', password: '' }, 'serverAuthErrorEmpty'],
    [{ username: 'ユーザー', password: 'pässword' }, null],
  ])('%j → %s', (auth, error) => {
    expect(credentialError(auth)).toBe(error);
  });

  it('is silent without server auth', () => {
    expect(credentialError(undefined)).toBeNull();
  });

  it('warns once the password passes 72 UTF-8 bytes', () => {
    expect(passwordTooLongForBcrypt('あ'.repeat(24))).toBe(false);
    expect(passwordTooLongForBcrypt('あ'.repeat(25))).toBe(true);
    expect(passwordTooLongForBcrypt('x'.repeat(72))).toBe(false);
  });
});

describe('option couplings', () => {
  it('drops server auth for a single file and keeps the archive choices across modes', () => {
    const o = initialExportOptions('ja', 4);
    setServerAuthEnabled(o, true);
    setViewerPackage(o, true);
    expect(o).toMatchObject({ zipOutput: true, viewerPackage: true, serverAuth: { username: '', password: '' } });
    setMode(o, 'pwa');
    expect(o.serverAuth).toBeDefined();
    setMode(o, 'singlefile');
    expect(o.serverAuth).toBeUndefined();
    setMode(o, 'pwa');
    expect(o).toMatchObject({ zipOutput: true, viewerPackage: true });
    setZipOutput(o, false);
    expect(o.viewerPackage).toBe(false);
  });

  it('an emptied password field removes the password', () => {
    const o = initialExportOptions('ja', 4);
    setPassword(o, 'x');
    expect(o.password).toBe('x');
    setPassword(o, '');
    expect('password' in o).toBe(false);
  });
});

describe('scenes for export', () => {
  const scenes = [{ id: 's1', mapPosition: { x: 1, y: 2 } }, { id: 's2' }] as Scene[];
  it('takes placed scenes once floor plans exist, else all', () => {
    expect(scenesForExport(scenes, { floorPlans: [{ id: 'f' }] as never }).map((s) => s.id)).toEqual(['s1']);
    expect(scenesForExport(scenes, {}).map((s) => s.id)).toEqual(['s1', 's2']);
  });
});
