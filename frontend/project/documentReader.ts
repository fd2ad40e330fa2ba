// Reads an opened project document before anything of the open project is touched: a document that
// is no project is refused with its reason; inside an accepted one, only an entry that cannot be a
// record at all (no object, or no text id where the editor finds the record by its id) is left out
// and counted. Every other record is carried as it stands, odd fields included: the code that reads
// a field takes one of the wrong type as absent. A record kept is returned as the same object.
import { PROJECT_FILE_VERSION } from './document';
import type { ProjectFile } from './types';

/** Why a document cannot be opened at all. */
export type Refusal = { reason: 'notProject' } | { reason: 'version'; version: unknown } | { reason: 'noScenes' } | { reason: 'tooDeep' };

/**
 * Deeper than any document the editor writes (a snapshot's mosaic point is about a dozen levels
 * down), and far below what the copies, comparisons and serialisations of a document can recurse.
 */
export const MAX_DOCUMENT_DEPTH = 64;

/** The kinds of record an opened document may lose entries of. */
export const DROPPED_KINDS = [
  'section',
  'scene',
  'hotspot',
  'dateVariant',
  'model',
  'mosaic',
  'floorPlan',
  'guidedTour',
  'guidedTourStep',
  'layout',
  'widget',
  'snapshot',
  'asset',
] as const;
export type DroppedKind = (typeof DROPPED_KINDS)[number];

/** How many entries of each kind were left out; kinds that lost nothing are absent. */
export type Dropped = Partial<Record<DroppedKind, number>>;

export type ReadDocument = { ok: true; doc: ProjectFile; dropped: Dropped } | { ok: false; refusal: Refusal };

type Rec = Record<string, unknown>;

const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);
const hasStringId = (v: unknown): v is Rec & { id: string } => isRecord(v) && typeof v.id === 'string';

/** Whether objects and lists inside `value` nest deeper than `limit`; measured without recursion. */
export function nestedDeeperThan(value: unknown, limit: number): boolean {
  const stack: [unknown, number][] = [[value, 1]];
  while (stack.length > 0) {
    const [v, depth] = stack.pop()!;
    if (typeof v !== 'object' || v === null) continue;
    if (depth > limit) return true;
    for (const child of Array.isArray(v) ? v : Object.values(v)) {
      if (typeof child === 'object' && child !== null) stack.push([child, depth + 1]);
    }
  }
  return false;
}

/** The refusal message the store has always thrown, for callers that show no catalogue text. */
export function refusalText(refusal: Refusal): string {
  if (refusal.reason === 'version') return `Unsupported project file version: ${String(refusal.version)}`;
  if (refusal.reason === 'noScenes') return 'Invalid project file: the tour or its scene list is missing';
  if (refusal.reason === 'tooDeep') return 'Invalid project file: the document is nested too deeply';
  return 'Invalid project file: the document is not an object';
}

export class ProjectDocumentRefused extends Error {
  constructor(readonly refusal: Refusal) {
    super(refusalText(refusal));
    this.name = 'ProjectDocumentRefused';
  }
}

class Reader {
  readonly dropped: Dropped = {};

  drop(kind: DroppedKind, n = 1): void {
    this.dropped[kind] = (this.dropped[kind] ?? 0) + n;
  }

  /** The entries of a list that hold up; the same list when all do. A value that is no list counts as one entry. */
  list<T>(value: unknown, kind: DroppedKind, check: (v: unknown) => T | null): T[] | undefined {
    if (!Array.isArray(value)) {
      this.drop(kind);
      return undefined;
    }
    let out: T[] | null = null;
    value.forEach((v, i) => {
      const kept = check(v);
      if (kept !== null && kept === v && out === null) return;
      if (out === null) out = value.slice(0, i) as T[];
      if (kept === null) this.drop(kind);
      else out.push(kept);
    });
    return out ?? (value as T[]);
  }

  /** A record with the list under `key` checked; the field is removed when it is no list. */
  withList(rec: Rec, key: string, kind: DroppedKind, check: (v: unknown) => unknown): Rec {
    if (rec[key] === undefined) return rec;
    const kept = this.list(rec[key], kind, (v) => check(v));
    if (kept === rec[key]) return rec;
    const copy = { ...rec };
    if (kept === undefined) delete copy[key];
    else copy[key] = kept;
    return copy;
  }

  /** A whole section of the document: a record, or left to its default. */
  section(doc: Rec, key: string): Rec | undefined {
    const value = doc[key];
    if (value === undefined || value === null) return undefined;
    if (isRecord(value)) return value;
    this.drop('section');
    return undefined;
  }

  recordWithId = (v: unknown): Rec | null => (hasStringId(v) ? v : null);

  scene = (v: unknown): Rec | null => {
    if (!hasStringId(v)) return null;
    let s: Rec = v;
    s = this.withList(s, 'hotspots', 'hotspot', this.recordWithId);
    s = this.withList(s, 'dateVariants', 'dateVariant', this.recordWithId);
    s = this.withList(s, 'models', 'model', (x) => (isRecord(x) ? x : null));
    const data = s.data;
    if (isRecord(data) && isRecord(data.panoEdit)) {
      const panoEdit = this.withList(data.panoEdit, 'mosaics', 'mosaic', this.recordWithId);
      if (panoEdit !== data.panoEdit) s = { ...s, data: { ...data, panoEdit } };
    }
    return s;
  };

  guidedTour = (v: unknown): Rec | null => (hasStringId(v) ? this.withList(v, 'steps', 'guidedTourStep', (x) => (isRecord(x) ? x : null)) : null);

  settings(value: Rec | undefined): Rec | undefined {
    if (value === undefined) return undefined;
    let s = this.withList(value, 'floorPlans', 'floorPlan', this.recordWithId);
    s = this.withList(s, 'guidedTours', 'guidedTour', this.guidedTour);
    return s;
  }

  /** A layout with its widget list checked; the desktop layout and each mobile orientation. */
  widgets(layout: Rec): Rec {
    return this.withList(layout, 'widgets', 'widget', this.recordWithId);
  }

  mobileLayout(value: unknown): Rec | null | undefined {
    if (value === undefined || value === null) return value;
    if (!isRecord(value) || !isRecord(value.portrait) || !isRecord(value.landscape)) {
      this.drop('layout');
      return null;
    }
    const portrait = this.widgets(value.portrait);
    const landscape = this.widgets(value.landscape);
    return portrait === value.portrait && landscape === value.landscape ? value : { ...value, portrait, landscape };
  }

  /** A snapshot without its own scene list is kept as it stands; applying it changes nothing. */
  snapshot = (v: unknown): Rec | null => {
    if (!hasStringId(v)) return null;
    if (!isRecord(v.data) || !Array.isArray(v.data.scenes)) return v;
    let data = this.withList(v.data, 'scenes', 'scene', this.scene);
    const settings = isRecord(data.settings) ? this.settings(data.settings) : data.settings;
    const skinLayout = isRecord(data.skinLayout) ? this.widgets(data.skinLayout) : data.skinLayout;
    if (settings !== data.settings || skinLayout !== data.skinLayout) data = { ...data, settings, skinLayout };
    return data === v.data ? v : { ...v, data };
  };

}

/**
 * Checks an opened document. Nothing is changed in place: the document returned shares every
 * record that held up with the input.
 */
export function readProjectDocument(input: unknown): ReadDocument {
  if (!isRecord(input)) return { ok: false, refusal: { reason: 'notProject' } };
  if (input.version !== PROJECT_FILE_VERSION) return { ok: false, refusal: { reason: 'version', version: input.version } };
  const tour = input.tour;
  if (!isRecord(tour) || !Array.isArray(tour.scenes)) return { ok: false, refusal: { reason: 'noScenes' } };
  if (nestedDeeperThan(input, MAX_DOCUMENT_DEPTH)) return { ok: false, refusal: { reason: 'tooDeep' } };

  const r = new Reader();
  const doc: Rec = { ...input };
  const scenes = r.list(tour.scenes, 'scene', r.scene)!;
  const settings = r.settings(r.section(tour, 'settings'));
  const nextTour: Rec = { ...tour, scenes };
  if (settings === undefined) delete nextTour.settings;
  else nextTour.settings = settings;
  doc.tour = nextTour;
  for (const key of ['meta', 'skin', 'editor']) {
    const value = r.section(input, key);
    if (value === undefined) delete doc[key];
    else doc[key] = value;
  }
  const layout = r.section(input, 'skinLayout');
  if (layout === undefined) delete doc.skinLayout;
  else doc.skinLayout = r.widgets(layout);
  if (input.mobileSkinLayout !== undefined) doc.mobileSkinLayout = r.mobileLayout(input.mobileSkinLayout);
  for (const [key, check] of [
    ['snapshots', r.snapshot],
    ['assets', r.recordWithId],
  ] as const) {
    if (input[key] === undefined || input[key] === null) continue;
    const kept = r.list(input[key], key === 'snapshots' ? 'snapshot' : 'asset', check);
    if (kept === undefined) delete doc[key];
    else doc[key] = kept;
  }
  return { ok: true, doc: doc as unknown as ProjectFile, dropped: r.dropped };
}

export const droppedCount = (dropped: Dropped): number => Object.values(dropped).reduce((n, k) => n + (k ?? 0), 0);
