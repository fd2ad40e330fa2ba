// What the user is told about an opened file: why it was refused, and which of its entries and
// asset files did not come along. Every text names the file and speaks the interface language.
import { errorMessage } from '../../host/bridge';
import { translate } from '../../i18n';
import { DROPPED_KINDS, type Dropped, type Refusal } from '../../project/documentReader';
import { MAX_INFLATE_RATIO } from './archiveInflation';
import type { EntryRefusal } from './zipDirectory';

/** A file that could not be opened; its message is the sentence shown to the user. */
export class ProjectOpenError extends Error {
  constructor(
    readonly fileName: string,
    reason: string,
  ) {
    super(translate('projectFile.openRefused', { file: fileName, reason }));
    this.name = 'ProjectOpenError';
  }
}

// The host's own wording for an archive without a document; it has a catalogue text of its own.
const HOST_NO_PROJECT_JSON = 'project.json not found in archive';
// The host's wordings for an entry that inflates out of proportion or past its declared size.
const HOST_BOMB = /refused as a compression bomb|holds more data than its declared size/;
// The host's wordings for an entry it refuses for its name (the name comes first, what names it
// otherwise after it) or for folder attributes under a file's name.
const HOST_ENTRY: [EntryRefusal, RegExp][] = [
  ['duplicate', /^invalid Zip archive: duplicate entry name "(.*)"$/s],
  ['unsafe', /^invalid Zip archive: unsafe entry name "(.*?)"(?: \(named .*\))?$/s],
  ['folder', /^invalid Zip archive: entry "(.*)" is marked as a folder but named as a file$/s],
];

/** The last component of a path, as the user knows the file. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

const SHOWN_VALUE_CHARS = 40;

/** A stored value as the user can recognise it in a sentence: JSON text, shortened. */
function shownValue(value: unknown): string {
  const text = JSON.stringify(value) ?? String(value);
  return text.length > SHOWN_VALUE_CHARS ? `${text.slice(0, SHOWN_VALUE_CHARS)}…` : text;
}

export function refusalReason(refusal: Refusal): string {
  if (refusal.reason === 'version' && refusal.version !== undefined) {
    // A version that is no number (the text "1") is not a version this editor failed to read.
    if (typeof refusal.version !== 'number') return translate('projectFile.refusedVersionValue', { found: shownValue(refusal.version) });
    return translate('projectFile.refusedVersion', { version: String(refusal.version) });
  }
  if (refusal.reason === 'noScenes') return translate('projectFile.refusedNoScenes');
  if (refusal.reason === 'tooDeep') return translate('projectFile.refusedTooDeep');
  return translate('projectFile.refusedNotProject');
}

/** The reason a host command gave for not reading the file. */
export function hostReason(err: unknown): string {
  const text = errorMessage(err);
  if (HOST_BOMB.test(text)) return bombReason();
  for (const [reason, pattern] of HOST_ENTRY) {
    const match = pattern.exec(text);
    if (match) return entryReason(reason, match[1]);
  }
  return text === HOST_NO_PROJECT_JSON ? translate('projectFile.missingProjectJson') : text;
}

/** Why an archive whose data would inflate out of all proportion was not opened. */
export function bombReason(): string {
  return translate('projectFile.refusedBomb', { ratio: MAX_INFLATE_RATIO });
}

const SHOWN_NAME_CHARS = 80;

/** An entry name as the user can read it in a sentence: control characters spelt out, shortened. */
function shownName(name: string): string {
  const text = name.replace(/[\u0000-\u001f\u007f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
  return text.length > SHOWN_NAME_CHARS ? `${text.slice(0, SHOWN_NAME_CHARS)}…` : text;
}

const ENTRY_REASONS = { duplicate: 'projectFile.duplicateEntry', unsafe: 'projectFile.unsafeEntryName', folder: 'projectFile.folderEntry' } as const;

/** Why an archive was refused for one of its entries. */
export function entryReason(reason: EntryRefusal, name: string): string {
  return translate(ENTRY_REASONS[reason], { name: shownName(name) });
}

const MAX_NAMED = 10;

function listed(items: string[]): string {
  const shown = items.slice(0, MAX_NAMED);
  if (items.length > MAX_NAMED) shown.push(translate('projectFile.moreItems', { n: items.length - MAX_NAMED }));
  return shown.join(translate('projectFile.listSeparator'));
}

/** One sentence naming what an opened document lost, or null when it lost nothing. */
export function droppedText(fileName: string, dropped: Dropped): string | null {
  const parts = DROPPED_KINDS.filter((k) => (dropped[k] ?? 0) > 0).map((k) => translate(`projectFile.dropped.${k}`, { n: dropped[k] }));
  return parts.length === 0 ? null : translate('projectFile.droppedEntries', { file: fileName, list: parts.join(translate('projectFile.listSeparator')) });
}

/** One sentence naming the files a project refers to and its archive does not hold, or null. */
export function missingAssetsText(fileName: string, missing: string[]): string | null {
  return missing.length === 0 ? null : translate('projectFile.missingAssets', { file: fileName, list: listed(missing) });
}
