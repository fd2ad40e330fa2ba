// The one-file page of a browser export, and the page-side helpers of the browser path.
import { exportedPath, getRuntimeJs } from './build';
import { PAGE_SLOTS, type PageSlot } from './htmlTemplate';
import { loadEncryption } from './loaders';
import type { ExportBuildResult } from './types';

const MIME_BY_ENDING: Array<[RegExp, string]> = [
  [/\.png$/, 'image/png'],
  [/\.webp$/, 'image/webp'],
  [/\.gif$/, 'image/gif'],
  [/\.svg$/, 'image/svg+xml'],
  [/\.jpe?g$/, 'image/jpeg'],
  [/\.pdf$/, 'application/pdf'],
  [/\.mp4$/, 'video/mp4'],
  [/\.webm$/, 'video/webm'],
  [/\.mov$/, 'video/quicktime'],
  [/\.mp3$/, 'audio/mpeg'],
  [/\.wav$/, 'audio/wav'],
  [/\.ogg$/, 'audio/ogg'],
  [/\.m4a$/, 'audio/mp4'],
  [/\.aac$/, 'audio/aac'],
  [/\.flac$/, 'audio/flac'],
  [/\.opus$/, 'audio/opus'],
  [/\.weba$/, 'audio/webm'],
  [/\.hei[cf]$/, 'image/heic'],
  [/\.avif$/, 'image/avif'],
  [/\.txt$/, 'text/plain'],
  [/\.html?$/, 'text/html'],
  [/\.json$/, 'application/json'],
  [/\.docx$/, 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
  [/\.xlsx$/, 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
  [/\.pptx$/, 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
  [/\.zip$/, 'application/zip'],
  [/\.csv$/, 'text/csv'],
  [/\.doc$/, 'application/msword'],
  [/\.xls$/, 'application/vnd.ms-excel'],
  [/\.ppt$/, 'application/vnd.ms-powerpoint'],
];

/** The type of a data address for a file name, by its ending in lower case. */
export function guessMime(fileName: string): string {
  const name = fileName.toLowerCase();
  for (const [ending, mime] of MIME_BY_ENDING) if (ending.test(name)) return mime;
  return 'application/octet-stream';
}

const HTML_UNSAFE: Record<string, string> = { '<': '\\u003c', '\u2028': '\\u2028', '\u2029': '\\u2029' };

/** JSON that can sit in a script element: it can neither close the element nor break a line. */
export function safeJsonForHtml(json: string): string {
  return json.replace(/[<\u2028\u2029]/g, (c) => HTML_UNSAFE[c]);
}

/**
 * Fills the page's template as it stands, in one pass: every slot where the template put it (a
 * slot it lacks is simply not there), each value inserted literally and never scanned again.
 */
export function fillTemplate(template: string, values: { tourJson: string; skinCss: string; runtimeTag: string }): string {
  const bySlot: Record<PageSlot, string> = {
    '{{TOUR_JSON}}': values.tourJson,
    '{{SKIN_CSS}}': values.skinCss,
    '{{RUNTIME_TAG}}': values.runtimeTag,
  };
  return template.replace(SLOT_PATTERN, (slot) => bySlot[slot as PageSlot]);
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const SLOT_PATTERN = new RegExp(PAGE_SLOTS.map(escapeRegExp).join('|'), 'g');

/**
 * The tour document with every exported path replaced by its asset's data address, in one scan
 * of the document (the addresses can be hundreds of MiB; they are never scanned again).
 */
export function embedAssets(plainTourJson: string, assets: ExportBuildResult['assets']): string {
  if (assets.length === 0) return plainTourJson;
  const byPath = new Map<string, ExportBuildResult['assets'][number]>();
  for (const a of assets) byPath.set(exportedPath(a.id, a.fileName), a);
  // Longer paths first, so a path that begins another one never takes its place.
  const pattern = [...byPath.keys()].sort((a, b) => b.length - a.length).map(escapeRegExp).join('|');
  return plainTourJson.replace(new RegExp(pattern, 'g'), (path) => {
    const a = byPath.get(path)!;
    return `data:${guessMime(a.fileName)};base64,${a.dataBase64}`;
  });
}

/** The whole tour as one page; the runtime text is loaded when not given. */
export async function buildSinglefileHtml(result: ExportBuildResult, password?: string, runtimeJs?: string): Promise<string> {
  const runtime = runtimeJs ?? (await getRuntimeJs());
  let json = embedAssets(result.plainTourJson, result.assets);
  if (password) {
    const { encryptTourJson } = await loadEncryption();
    json = JSON.stringify(await encryptTourJson(json, password));
  }
  return fillTemplate(result.htmlTemplate, {
    tourJson: safeJsonForHtml(json),
    skinCss: result.skinCss,
    runtimeTag: `<script>${runtime}</script>`,
  });
}

/** Hands a blob to the browser as a download under the given name. */
export function triggerDownload(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}
