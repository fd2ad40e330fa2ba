// Scenes from a CSV table: the grammar, the columns and their checks, and the import that turns
// accepted rows into scenes (files read from disk on the desktop, paths kept as URLs in a browser).
import { errorMessage, isDesktop } from '../../host/bridge';
import { fileExtension, guessMime } from '../../project/mime';
import { dialog, fs } from '../../project/platform';
import type { Scene } from '../../project/types';
import { assetRef, useAssetStore } from '../../stores/assets';
import { SUPPORTED_IMAGE_EXTENSIONS, isVideoPath, storeThumbnail } from '../../stores/media';
import { useProjectStore } from '../../stores/project';
import { useSelectionStore } from '../../stores/selection';

export const CSV_HEADER_LINE =
  'title,image_path,floor_plan_id,map_x,map_y,map_heading,initial_hlookat,initial_vlookat,initial_fov';

const NUMBER_COLUMNS = ['map_x', 'map_y', 'map_heading', 'initial_hlookat', 'initial_vlookat', 'initial_fov'] as const;
type NumberColumn = (typeof NUMBER_COLUMNS)[number];

export interface CsvSceneRow extends Partial<Record<NumberColumn, number>> {
  title: string;
  image_path: string;
  floor_plan_id?: string;
  /** The row's number: 1 for the header, counting only non-blank rows. */
  _rawRow: number;
}

export interface CsvRowError {
  row: number;
  message: string;
}

export interface CsvImportResult {
  added: number;
  failed: { row: number; title: string; reason: string }[];
}

export interface CsvProgress {
  current: number;
  total: number;
  title: string;
}

export interface CsvImportOptions {
  /** The CSV file's own path (desktop): relative image paths are read from its folder. */
  csvPath?: string;
}

/** Rows of field texts. Quoted fields may hold commas, quotes ("") and line breaks; blank lines are dropped. */
export function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c !== '"') field += c;
      else if (text[i + 1] === '"') {
        field += '"';
        i++;
      } else quoted = false;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(field);
      field = '';
    } else if (c === '\n') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else if (c !== '\r') field += c;
  }
  if (field !== '' || row.length > 0) {
    row.push(field);
    rows.push(row);
  }
  return rows.filter((r) => !(r.length === 1 && r[0] === ''));
}

/** ECMAScript's own string-to-number rule; an empty cell or a result that is not finite is absent. */
export function csvNumber(cell: string | undefined): number | undefined {
  if (cell === undefined || cell === '') return undefined;
  const n = Number(cell);
  return Number.isFinite(n) ? n : undefined;
}

// Any origin will do for resolving: only whether an address stays on it matters.
const RESOLVE_BASE = 'http://relative.invalid/';

/**
 * Whether a browser may use a table's image path as the panorama's address: a web address or one
 * relative to the page. Resolved as the browser resolves it, so tabs or line breaks inside a
 * scheme name ("java\nscript:") do not slip by.
 */
export function isWebImageAddress(path: string): boolean {
  let url: URL;
  try {
    url = new URL(path, RESOLVE_BASE);
  } catch {
    return false;
  }
  return url.protocol === 'http:' || url.protocol === 'https:';
}

/**
 * The accepted rows and the errors of a CSV text. In a browser the image paths become panorama
 * addresses as written, so only web and relative addresses are taken there.
 */
export function parseCsvText(text: string, browser = !isDesktop): { rows: CsvSceneRow[]; errors: CsvRowError[] } {
  const table = parseCsv(text);
  if (table.length === 0) return { rows: [], errors: [{ row: 0, message: 'empty CSV' }] };
  const header = table[0].map((cell) => cell.trim().toLowerCase());
  const column = (name: string) => header.indexOf(name);
  const titleAt = column('title');
  const pathAt = column('image_path');
  if (titleAt < 0 || pathAt < 0) {
    return { rows: [], errors: [{ row: 1, message: 'CSV header must include "title" and "image_path"' }] };
  }
  const floorAt = column('floor_plan_id');
  const numberAt = NUMBER_COLUMNS.map((name) => [name, column(name)] as const).filter(([, at]) => at >= 0);

  const rows: CsvSceneRow[] = [];
  const errors: CsvRowError[] = [];
  for (let r = 1; r < table.length; r++) {
    const cells = table[r];
    const rowNumber = r + 1;
    const title = (cells[titleAt] ?? '').trim();
    const imagePath = (cells[pathAt] ?? '').trim();
    if (title === '') {
      errors.push({ row: rowNumber, message: 'missing title' });
      continue;
    }
    if (imagePath === '') {
      errors.push({ row: rowNumber, message: 'missing image_path' });
      continue;
    }
    if (browser && !isWebImageAddress(imagePath)) {
      errors.push({ row: rowNumber, message: 'image_path must be an http(s) or relative address' });
      continue;
    }
    const row: CsvSceneRow = { title, image_path: imagePath, _rawRow: rowNumber };
    const floor = floorAt >= 0 ? (cells[floorAt] ?? '').trim() : '';
    if (floor !== '') row.floor_plan_id = floor;
    for (const [name, at] of numberAt) {
      const n = csvNumber(cells[at]);
      if (n !== undefined) row[name] = n;
    }
    // A field of view of 0 or less cannot be drawn: the row keeps the default.
    if (row.initial_fov !== undefined && !(row.initial_fov > 0)) delete row.initial_fov;
    rows.push(row);
  }
  return { rows, errors };
}

/** The last segment of a path, after "/" or "\". */
export function lastPathSegment(p: string): string {
  const parts = p.split(/[\\/]/);
  return parts[parts.length - 1] ?? '';
}

const isAbsolutePath = (p: string): boolean => /^([\\/]|[A-Za-z]:[\\/])/.test(p);

/** The folder of a file path ("" for a bare name). */
export function parentFolder(p: string): string {
  const at = Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'));
  return at < 0 ? '' : at === 0 ? p[0] : p.slice(0, at);
}

/**
 * The absolute path of a table's image path: an absolute one as written, a relative one inside
 * the CSV file's folder, with "." and ".." segments folded (the file service takes absolute paths only).
 */
export function resolveCsvPath(imagePath: string, csvPath?: string): string {
  if (isAbsolutePath(imagePath) || !csvPath) return imagePath;
  const folder = parentFolder(csvPath);
  const sep = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  const lead = /^[\\/]/.test(folder) ? sep : '';
  const out: string[] = [];
  for (const part of `${folder}${sep}${imagePath}`.split(/[\\/]/)) {
    if (part === '' || part === '.') continue;
    if (part === '..') out.pop();
    else out.push(part);
  }
  return lead + out.join(sep);
}

const reasonOf = (err: unknown): string => (err instanceof Error ? err.message : errorMessage(err));

/** The panorama of a row as a stored asset, with its thumbnail when one can be made (desktop). */
async function readPanorama(row: CsvSceneRow, csvPath: string | undefined): Promise<{ url: string; thumbnail?: string }> {
  const video = isVideoPath(row.image_path);
  // Only pictures and videos: a foreign table must not pull any readable file into the project.
  if (!video && !SUPPORTED_IMAGE_EXTENSIONS.includes(fileExtension(row.image_path))) throw new Error('unsupported file type');
  const bytes = await fs.readFile(resolveCsvPath(row.image_path, csvPath));
  const name = lastPathSegment(row.image_path);
  const file = new File([bytes as BlobPart], name, { type: guessMime(name) });
  const pano = await useAssetStore().addFromFile(file, 'panorama');
  return { url: assetRef(pano.id), thumbnail: await storeThumbnail(file, video) };
}

function sceneOf(row: CsvSceneRow, url: string, thumbnail: string | undefined): Partial<Scene> {
  const scene: Partial<Scene> = { title: row.title, source: isVideoPath(row.image_path) ? { url, mediaType: 'video' } : { url } };
  if (thumbnail) scene.thumbnail = thumbnail;
  if (row.map_x !== undefined && row.map_y !== undefined) scene.mapPosition = { x: row.map_x, y: row.map_y };
  if (row.initial_hlookat !== undefined || row.initial_vlookat !== undefined || row.initial_fov !== undefined) {
    scene.initialView = { hlookat: row.initial_hlookat ?? 0, vlookat: row.initial_vlookat ?? 0, fov: row.initial_fov ?? 75 };
  }
  return scene;
}

/** Creates one scene per row, one after another; a failing row is reported and the rest go on. */
export async function importCsvRows(
  rows: CsvSceneRow[],
  onProgress?: (p: CsvProgress) => void,
  options: CsvImportOptions = {},
): Promise<CsvImportResult> {
  const project = useProjectStore();
  const result: CsvImportResult = { added: 0, failed: [] };
  let lastAdded: string | null = null;
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i];
    onProgress?.({ current: i + 1, total: rows.length, title: row.title });
    let url = row.image_path;
    let thumbnail: string | undefined;
    if (isDesktop) {
      try {
        ({ url, thumbnail } = await readPanorama(row, options.csvPath));
      } catch (err) {
        result.failed.push({ row: row._rawRow, title: row.title, reason: `read failed: ${reasonOf(err)}` });
        continue;
      }
    }
    try {
      const scene = project.addScene(sceneOf(row, url, thumbnail));
      const placed: Partial<Scene> = {};
      if (row.floor_plan_id !== undefined) placed.floorPlanId = row.floor_plan_id;
      if (row.map_heading !== undefined) placed.mapHeading = row.map_heading;
      if (Object.keys(placed).length > 0) project.updateScene(scene.id, placed);
      result.added++;
      lastAdded = scene.id;
    } catch (err) {
      result.failed.push({ row: row._rawRow, title: row.title, reason: reasonOf(err) });
    }
  }
  if (lastAdded !== null) useSelectionStore().selectScene(lastAdded);
  return result;
}

export interface LoadedCsv {
  name: string;
  text: string;
  /** The file's path on the desktop; relative image paths are read beside it. */
  path?: string;
}

// The decoding drops a leading byte-order mark, as a browser's UTF-8 reading of a file does.
const withoutBom = (text: string): string => (text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);

/** Desktop: the native open dialog for one CSV file, read as UTF-8 text; null when cancelled. */
export async function pickCsvOnDesktop(): Promise<LoadedCsv | null> {
  const chosen = await dialog.open({ multiple: false, filters: [{ name: 'CSV', extensions: ['csv', 'txt'] }] });
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  if (!path) return null;
  return { name: lastPathSegment(path), text: withoutBom(await fs.readTextFile(path)), path };
}

/** Browser: a chosen file read as UTF-8 text. */
export async function readCsvFile(file: File): Promise<LoadedCsv> {
  return { name: file.name, text: withoutBom(await file.text()) };
}
