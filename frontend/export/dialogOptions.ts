// The export dialog's rules as plain functions: the starting options, the processor presets, the
// option couplings, the server-auth credential checks and the single-file size estimate.
import { containsControlChar } from './serverAuth';
import type { ExportMode, ExportOptions, LeftOutScene } from './types';
import type { Locale } from '../i18n';
import type { CustomShape, Scene, SkinTheme, TourSettings } from '../project/types';

export const DEFAULT_EXPORT_OPTIONS = Object.freeze({
  mode: 'webserver',
  maxImageSize: 8192,
  jpegQuality: 85,
  imageFormat: 'jpeg',
  language: 'ja',
  generateMobileImages: true,
  mobileImageMaxSize: 2048,
  mobileImageQuality: 70,
} satisfies ExportOptions);

export const SINGLEFILE_LIMIT_BYTES = 200 * 1024 * 1024;
export const OTHER_OVERHEAD_BYTES = 300 * 1024;
export const BASE64_FACTOR = 1.37;
// An encrypted single file carries the document once more as the envelope's Base64 text.
export const ENVELOPE_BASE64_FACTOR = 4 / 3;
export const BCRYPT_MAX_PASSWORD_BYTES = 72;

export interface CpuPresets {
  eco: number;
  balanced: number;
  fastest: number;
}

/** The browser's reported processor count, else 4. */
export function logicalProcessors(): number {
  const n = typeof navigator !== 'undefined' ? navigator.hardwareConcurrency : undefined;
  return typeof n === 'number' && n >= 1 ? Math.floor(n) : 4;
}

export function cpuPresets(processors: number): CpuPresets {
  const n = Math.max(1, Math.floor(processors));
  return { eco: 1, balanced: Math.max(1, Math.round(n / 2)), fastest: n };
}

/** Fresh options for one opening of the dialog. */
export function initialExportOptions(language: Locale, processors: number): ExportOptions {
  return { ...DEFAULT_EXPORT_OPTIONS, exportThreads: cpuPresets(processors).balanced, language };
}

// The couplings between options; each edits the dialog's working record in place.

export function setMode(options: ExportOptions, mode: ExportMode): void {
  options.mode = mode;
  if (mode === 'singlefile') delete options.serverAuth;
}

export function setZipOutput(options: ExportOptions, on: boolean): void {
  options.zipOutput = on;
  if (!on) options.viewerPackage = false;
}

export function setViewerPackage(options: ExportOptions, on: boolean): void {
  options.viewerPackage = on;
  if (on) options.zipOutput = true;
}

export function setPassword(options: ExportOptions, text: string): void {
  if (text === '') delete options.password;
  else options.password = text;
}

export function setServerAuthEnabled(options: ExportOptions, on: boolean): void {
  if (on) options.serverAuth = { username: '', password: '' };
  else delete options.serverAuth;
}

export type CredentialError =
  | 'serverAuthErrorEmpty'
  | 'serverAuthErrorUsernameColon'
  | 'serverAuthErrorUsernameInvalid'
  | 'serverAuthErrorPasswordInvalid';

/** The first rule the server-auth credentials break (a key of the `export` texts), or null. */
export function credentialError(auth: ExportOptions['serverAuth']): CredentialError | null {
  if (!auth) return null;
  if (auth.username === '' || auth.password === '') return 'serverAuthErrorEmpty';
  if (auth.username.includes(':')) return 'serverAuthErrorUsernameColon';
  if (containsControlChar(auth.username)) return 'serverAuthErrorUsernameInvalid';
  if (containsControlChar(auth.password)) return 'serverAuthErrorPasswordInvalid';
  return null;
}

/** bcrypt reads only the first 72 bytes of a password: the dialog warns, it does not block. */
export function passwordTooLongForBcrypt(password: string): boolean {
  return new TextEncoder().encode(password).length > BCRYPT_MAX_PASSWORD_BYTES;
}

const onMap = (s: Scene) => s.mapPosition !== undefined && s.mapPosition !== null;
const hasFloorPlans = (settings: Pick<TourSettings, 'floorPlans'>) => (settings.floorPlans?.length ?? 0) > 0;

/** The scenes an export takes: only those placed on a map once floor plans exist. */
export function scenesForExport(scenes: readonly Scene[], settings: Pick<TourSettings, 'floorPlans'>): Scene[] {
  return hasFloorPlans(settings) ? scenes.filter(onMap) : [...scenes];
}

/** Left-out scenes grouped by reason, their titles joined, for one line per reason. */
export function leftOutLines(list: readonly LeftOutScene[]): { reason: LeftOutScene['reason']; scenes: string }[] {
  const byReason = new Map<LeftOutScene['reason'], string[]>();
  for (const s of list) byReason.set(s.reason, [...(byReason.get(s.reason) ?? []), s.title]);
  return [...byReason].map(([reason, titles]) => ({ reason, scenes: titles.join(', ') }));
}

/** The scenes `scenesForExport` does not take, each with the reason, in project order. */
export function scenesLeftOut(scenes: readonly Scene[], settings: Pick<TourSettings, 'floorPlans'>): LeftOutScene[] {
  if (!hasFloorPlans(settings)) return [];
  return scenes.filter((s) => !onMap(s)).map((s) => ({ id: s.id, title: s.title || s.id, reason: 'leftOutNotOnMap' }));
}

/** The library shapes a tour draws, as the library holds them, and the ones it no longer holds. */
export interface TourShapes {
  shapes: Pick<CustomShape, 'id' | 'svg'>[];
  /** Each shape id with the titles of the scenes whose hotspots draw it, joined. */
  missing: { id: string; scenes: string }[];
}

/**
 * The custom shapes the hotspots of these scenes draw: a hotspot's own shape, or the skin's
 * default where the hotspot names none (as the runtime merges them), in order of first use.
 */
export function tourCustomShapes(scenes: readonly Scene[], skin: SkinTheme, library: readonly CustomShape[]): TourShapes {
  const fallback = (skin.defaultHotspotStyle as { shape?: unknown } | undefined)?.shape;
  const used = new Map<string, string[]>();
  for (const scene of scenes) {
    for (const h of scene.hotspots ?? []) {
      const own = h.visual?.shape;
      const shape = own !== undefined ? own : fallback;
      if (typeof shape !== 'string' || !shape.startsWith('custom_')) continue;
      const titles = used.get(shape) ?? [];
      const title = scene.title || scene.id;
      if (!titles.includes(title)) titles.push(title);
      used.set(shape, titles);
    }
  }
  const out: TourShapes = { shapes: [], missing: [] };
  for (const [id, titles] of used) {
    const held = library.find((s) => s.id === id);
    if (held) out.shapes.push({ id, svg: held.svg });
    else out.missing.push({ id, scenes: titles.join(', ') });
  }
  return out;
}

export interface EstimatedAsset {
  id: string;
  fileName: string;
  size: number;
  width?: number;
  height?: number;
}

type ImageOptions = Pick<ExportOptions, 'maxImageSize' | 'jpegQuality' | 'imageFormat'>;

const REENCODED = /\.(jpe?g|png|webp)$/;

export function bitsPerPixel(quality: number, format: ExportOptions['imageFormat']): number {
  const q = Math.min(100, Math.max(40, quality));
  const bpp = 0.15 + ((q - 40) / 60) * 0.75;
  return format === 'webp' ? bpp * 0.7 : bpp;
}

/** The bytes one asset will take after the host's re-encoding (its stored size when it is not re-encoded). */
export function estimateAssetBytes(asset: EstimatedAsset, options: ImageOptions): number {
  const maxSize = options.maxImageSize ?? 0;
  const quality = options.jpegQuality ?? DEFAULT_EXPORT_OPTIONS.jpegQuality;
  const reencoded = maxSize > 0 || quality < 100 || options.imageFormat === 'webp';
  const { width, height } = asset;
  if (!reencoded || !REENCODED.test(asset.fileName.toLowerCase()) || !width || !height) return asset.size;
  const longSide = Math.max(width, height);
  const scale = maxSize > 0 && maxSize < longSide ? maxSize / longSide : 1;
  const pixels = width * scale * (height * scale);
  return Math.round((pixels * bitsPerPixel(quality, options.imageFormat)) / 8);
}

/**
 * The single HTML file's estimated size: the referenced assets as Base64 inside the document, the
 * runtime, and a fixed allowance for the page and the tour text. With a password the document is
 * embedded once more as the envelope's Base64 text.
 */
export function estimateSinglefileBytes(
  assets: Iterable<EstimatedAsset>,
  referencedIds: ReadonlySet<string>,
  runtimeBytes: number,
  options: ImageOptions & Pick<ExportOptions, 'password'>,
): number {
  let sum = 0;
  for (const asset of assets) if (referencedIds.has(asset.id)) sum += estimateAssetBytes(asset, options);
  let embedded = Math.round(sum * BASE64_FACTOR);
  if (options.password) embedded = Math.round(embedded * ENVELOPE_BASE64_FACTOR);
  return embedded + runtimeBytes + OTHER_OVERHEAD_BYTES;
}

/** The length of the Base64 text of `bytes` bytes. */
export function base64Length(bytes: number): number {
  return 4 * Math.ceil(bytes / 3);
}

/**
 * The single HTML file of the browser's export, which copies the pictures as stored: each
 * referenced asset's stored size in Base64, with a password the envelope's Base64 of the whole
 * document on top, then the runtime and the fixed allowance.
 */
export function estimateStoredSinglefileBytes(
  assets: Iterable<EstimatedAsset>,
  referencedIds: ReadonlySet<string>,
  runtimeBytes: number,
  options: Pick<ExportOptions, 'password'>,
): number {
  let embedded = 0;
  for (const asset of assets) if (referencedIds.has(asset.id)) embedded += base64Length(asset.size);
  if (options.password) embedded = base64Length(embedded);
  return embedded + runtimeBytes + OTHER_OVERHEAD_BYTES;
}

export function overSinglefileLimit(bytes: number): boolean {
  return bytes > SINGLEFILE_LIMIT_BYTES;
}
