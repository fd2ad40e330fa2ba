// What the media panel decides and the host calls it makes: media categories, the media type of a
// picked file, Office conversion, and storing a new file before the old one is let go.
import { errorMessage, invoke } from '../../host/bridge';
import { base64ToBytes, bytesToBase64 } from '../../host/core';
import { assetRef, parseAssetRef } from '../../stores/assets';

export type MediaCategory = 'image' | 'document' | 'video' | 'audio';
export type MediaType = 'image' | 'video' | 'audio' | 'pdf' | 'office' | 'iframe';

export const MEDIA_CATEGORIES: readonly { value: MediaCategory; label: string; accept: string }[] = [
  { value: 'image', label: 'hotspot.mediaCats.image', accept: 'image/*' },
  { value: 'document', label: 'hotspot.mediaCats.document', accept: '.pdf,.doc,.docx,.xls,.xlsx,.ppt,.pptx' },
  { value: 'video', label: 'hotspot.mediaCats.video', accept: 'video/*' },
  { value: 'audio', label: 'hotspot.mediaCats.audio', accept: 'audio/*' },
];

export const OFFICE_EXTENSIONS: readonly string[] = ['doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx'];

/** The category a stored media type shows under. */
export function categoryOf(mediaType: unknown): MediaCategory {
  switch (mediaType) {
    case 'pdf':
    case 'office':
      return 'document';
    case 'video':
    case 'iframe':
      return 'video';
    case 'audio':
      return 'audio';
    default:
      return 'image';
  }
}

export const mediaTypeForCategory = (category: MediaCategory): MediaType => (category === 'document' ? 'pdf' : category);

/** The text after the last "." (the whole name without one), lower-cased. */
export function fileExtension(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

export const isOfficeFile = (name: string): boolean => OFFICE_EXTENSIONS.includes(fileExtension(name));

export function mediaTypeOfFile(name: string, mime: string): MediaType {
  const ext = fileExtension(name);
  if (ext === 'pdf') return 'pdf';
  if (OFFICE_EXTENSIONS.includes(ext)) return 'office';
  if (mime.startsWith('image/')) return 'image';
  if (mime.startsWith('video/')) return 'video';
  if (mime.startsWith('audio/')) return 'audio';
  return 'iframe';
}

/** The name with its last extension replaced by ".pdf". */
export function pdfFileName(name: string): string {
  const at = name.lastIndexOf('.');
  return `${at < 0 ? name : name.slice(0, at)}.pdf`;
}

/** A window-size field's text as a stored value: a finite number, else absent. */
export function readWindowSize(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const n = Number(text);
  return Number.isFinite(n) ? n : undefined;
}

export const sourceModeOf = (src: unknown): 'file' | 'url' => (typeof src === 'string' && parseAssetRef(src) !== null ? 'file' : 'url');

export interface ConverterStatus {
  available: boolean;
  detail: string;
}

export interface ConverterDiagnosis {
  platform: string;
  libreOfficePath: string | null;
  msWord: ConverterStatus;
  msExcel: ConverterStatus;
  msPowerPoint: ConverterStatus;
  powershellVersion: string | null;
}

/** The PDF's bytes as Base64; the host picks the converter. */
export function convertOfficeToPdf(fileName: string, dataBase64: string): Promise<string> {
  return invoke<string>('convert_office_to_pdf', { args: { fileName, dataBase64 } });
}

export function diagnoseConverters(): Promise<ConverterDiagnosis> {
  return invoke<ConverterDiagnosis>('diagnose_converters');
}

export interface EmbedDeps {
  desktop: boolean;
  convert: (fileName: string, dataBase64: string) => Promise<string>;
  /** Stores the file as a media asset; resolves to its id. */
  store: (file: File) => Promise<string>;
  removeAsset: (id: string) => void;
  /** The hotspot's `src` as it stands when the new file is written. */
  currentSrc: () => unknown;
  write: (patch: { src: string; mediaType: MediaType }) => void;
  setConverting: (on: boolean) => void;
}

export interface EmbedResult {
  /** The host's text when the conversion failed and the Office file was kept as it is. */
  convertError: string | null;
  /** False when storing the file failed: nothing was written or removed. */
  stored: boolean;
}

/**
 * Embeds a picked file: on the desktop an Office file is converted to PDF first (kept as "office"
 * when that fails). The new file is stored before the old asset is removed, so a failed store
 * leaves the hotspot as it was.
 */
export async function embedMediaFile(file: File, deps: EmbedDeps): Promise<EmbedResult> {
  let mediaType = mediaTypeOfFile(file.name, file.type);
  let toStore = file;
  let convertError: string | null = null;
  if (deps.desktop && isOfficeFile(file.name)) {
    deps.setConverting(true);
    try {
      const pdf = await deps.convert(file.name, bytesToBase64(new Uint8Array(await file.arrayBuffer())));
      toStore = new File([base64ToBytes(String(pdf)) as BlobPart], pdfFileName(file.name), { type: 'application/pdf' });
      mediaType = 'pdf';
    } catch (err) {
      convertError = errorMessage(err);
      mediaType = 'office';
    } finally {
      deps.setConverting(false);
    }
  }
  let id: string;
  try {
    id = await deps.store(toStore);
  } catch (err) {
    console.warn('[media] storing the picked file failed:', err);
    return { convertError, stored: false };
  }
  const old = parseAssetRef(String(deps.currentSrc() ?? ''));
  if (old !== null) deps.removeAsset(old);
  deps.write({ src: assetRef(id), mediaType });
  return { convertError, stored: true };
}
