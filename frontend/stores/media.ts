// Panorama import and the media helpers shared with saving and the CSV import.
import { errorMessage } from '../host/bridge';
import { fileExtension } from '../project/mime';
import { assetRef, useAssetStore } from './assets';
import { useProjectStore } from './project';
import { useSelectionStore } from './selection';

export { guessMime } from '../project/mime';

export const SUPPORTED_IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp'];
const VIDEO_EXTENSIONS = ['mp4', 'webm', 'mov', 'm4v'];
const VIDEO_PATH_EXTENSIONS = ['mp4', 'webm', 'mov', 'm4v'];

export interface ThumbnailResult {
  blob: Blob;
  url: string;
  width: number;
  height: number;
}

export interface ImportResult {
  sceneIds: string[];
  skipped: string[];
  failed: { name: string; reason: string }[];
}

export const isSupportedImageFile = (file: { name: string }): boolean =>
  SUPPORTED_IMAGE_EXTENSIONS.includes(fileExtension(file.name));

export const isVideoFile = (file: { name: string; type?: string }): boolean =>
  (file.type ?? '').startsWith('video/') || VIDEO_EXTENSIONS.includes(fileExtension(file.name));

export const isVideoPath = (p: string): boolean => VIDEO_PATH_EXTENSIONS.includes(fileExtension(p));

/** The name without its last extension ("a.b.jpg" → "a.b"; ".jpg" → ""). */
export function stripExtension(name: string): string {
  return name.replace(/\.[^.]+$/, '');
}

type Canvas2D = { canvas: HTMLCanvasElement | OffscreenCanvas; ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D };

function makeCanvas(width: number, height: number, offscreen: boolean): Canvas2D {
  if (offscreen && typeof OffscreenCanvas !== 'undefined') {
    const canvas = new OffscreenCanvas(width, height);
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('2D context unavailable');
    return { canvas, ctx };
  }
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('2D context unavailable');
  return { canvas, ctx };
}

async function encodeJpeg(canvas: HTMLCanvasElement | OffscreenCanvas, quality: number): Promise<Blob> {
  const blob =
    'convertToBlob' in canvas
      ? await canvas.convertToBlob({ type: 'image/jpeg', quality })
      : await new Promise<Blob | null>((resolve) => (canvas as HTMLCanvasElement).toBlob(resolve, 'image/jpeg', quality));
  if (!blob) throw new Error('toBlob failed');
  return blob;
}

/** Fits a width × height picture into maxWidth, never enlarging it. */
export function thumbnailSize(width: number, height: number, maxWidth: number): { width: number; height: number } {
  const w = Math.min(maxWidth, width);
  return { width: w, height: Math.round(w * (height / width)) };
}

export async function generateThumbnail(blob: Blob, maxWidth = 320, quality = 0.7): Promise<ThumbnailResult> {
  const bitmap = await createImageBitmap(blob);
  try {
    const size = thumbnailSize(bitmap.width, bitmap.height, maxWidth);
    const { canvas, ctx } = makeCanvas(size.width, size.height, true);
    ctx.drawImage(bitmap, 0, 0, size.width, size.height);
    const out = await encodeJpeg(canvas, quality);
    return { blob: out, url: URL.createObjectURL(out), ...size };
  } finally {
    bitmap.close();
  }
}

function once(el: HTMLElement, ok: string, fail?: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const onOk = () => {
      cleanup();
      resolve();
    };
    const onFail = () => {
      cleanup();
      reject(new Error('video load failed'));
    };
    const cleanup = () => {
      el.removeEventListener(ok, onOk);
      if (fail) el.removeEventListener(fail, onFail);
    };
    el.addEventListener(ok, onOk);
    if (fail) el.addEventListener(fail, onFail);
  });
}

export async function generateVideoThumbnail(blob: Blob, maxWidth = 320, quality = 0.7, time = 0.1): Promise<ThumbnailResult> {
  const url = URL.createObjectURL(blob);
  try {
    const video = document.createElement('video');
    video.crossOrigin = 'anonymous';
    video.muted = true;
    video.playsInline = true;
    video.preload = 'auto';
    const loaded = once(video, 'loadeddata', 'error');
    video.src = url;
    video.load();
    await loaded;
    const d = video.duration;
    if (Number.isFinite(d) && d !== 0) {
      const seeked = once(video, 'seeked', 'error');
      video.currentTime = Math.min(time, Math.max(0, d - 0.05));
      await seeked;
    }
    const frameWidth = video.videoWidth || 320;
    const ratio = (video.videoHeight || 160) / frameWidth;
    const width = Math.min(maxWidth, frameWidth);
    const height = Math.round(width * ratio);
    const { canvas, ctx } = makeCanvas(width, height, false);
    ctx.drawImage(video, 0, 0, width, height);
    const out = await encodeJpeg(canvas, quality);
    return { blob: out, url: URL.createObjectURL(out), width, height };
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Makes a panorama's thumbnail and stores it as a "thumbnail" asset named after the file; gives
 * its reference, or nothing when it could not be made (the scene then has none).
 */
export async function storeThumbnail(file: File, video: boolean): Promise<string | undefined> {
  try {
    const thumb = video ? await generateVideoThumbnail(file) : await generateThumbnail(file);
    URL.revokeObjectURL(thumb.url);
    const thumbFile = new File([thumb.blob], `${stripExtension(file.name)}_thumb.jpg`, { type: 'image/jpeg' });
    return assetRef((await useAssetStore().addFromFile(thumbFile, 'thumbnail')).id);
  } catch (err) {
    console.warn(`[studio] thumbnail generation failed for ${file.name}:`, err);
    return undefined;
  }
}

export async function importPanoramaFiles(
  files: File[],
  onProgress?: (position: number, total: number, name: string) => void,
): Promise<ImportResult> {
  const result: ImportResult = { sceneIds: [], skipped: [], failed: [] };
  const assets = useAssetStore();
  const project = useProjectStore();
  for (let i = 0; i < files.length; i++) {
    const file = files[i];
    onProgress?.(i + 1, files.length, file.name);
    const video = isVideoFile(file);
    if (!video && !isSupportedImageFile(file)) {
      result.skipped.push(file.name);
      continue;
    }
    try {
      const pano = await assets.addFromFile(file, 'panorama');
      const thumbnail = await storeThumbnail(file, video);
      const source = video ? { url: assetRef(pano.id), mediaType: 'video' } : { url: assetRef(pano.id) };
      const scene = project.addScene({ title: stripExtension(file.name), source, thumbnail });
      result.sceneIds.push(scene.id);
      if (i === files.length - 1) useSelectionStore().selectScene(scene.id);
    } catch (err) {
      result.failed.push({ name: file.name, reason: errorMessage(err) });
    }
  }
  return result;
}
