// The entries of a ZIP archive as its central directory lists them, every record counted, and the
// host reader's rules for their names. The archive library keys entries by a name of its own
// making: it reads the name from the entry's local header (or from its Unicode path field),
// decodes it leniently, drops "." and empty path components and adds a '/' to an entry whose
// attributes make it a folder. A name it would take for another entry's, or for something other
// than what the directory says, is refused here, as the host refuses it: otherwise the browser
// build and the desktop could read one archive differently.

const EOCD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_EOCD = 0x06064b50;
const CENTRAL_RECORD = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const ZIP64_EXTRA = 0x0001;
const UNICODE_PATH_EXTRA = 0x7075;
const EOCD_SIZE = 22;
const MAX_COMMENT = 0xffff;
const SATURATED = 0xffffffff;

export type EntryRefusal = 'duplicate' | 'unsafe' | 'folder';

/** An archive refused for one of its entries; its message is for the log, the user gets a catalogue text. */
export class ArchiveEntryError extends Error {
  constructor(
    readonly reason: EntryRefusal,
    readonly entryName: string,
  ) {
    super(`${reason} entry: ${entryName}`);
    this.name = 'ArchiveEntryError';
  }
}

function endRecordAt(view: DataView): number {
  for (let at = view.byteLength - EOCD_SIZE; at >= Math.max(0, view.byteLength - EOCD_SIZE - MAX_COMMENT); at--) {
    if (view.getUint32(at, true) === EOCD) return at;
  }
  return -1;
}

/** Where the central directory starts, the ZIP64 record's value when the plain one is saturated. */
function directoryOffset(view: DataView, eocd: number): number {
  const offset = view.getUint32(eocd + 16, true);
  if (offset !== SATURATED || eocd < 20 || view.getUint32(eocd - 20, true) !== ZIP64_LOCATOR) return offset;
  const record = Number(view.getBigUint64(eocd - 12, true));
  if (record + 56 > view.byteLength || view.getUint32(record, true) !== ZIP64_EOCD) return offset;
  return Number(view.getBigUint64(record + 48, true));
}

const byteString = (bytes: Uint8Array): string => String.fromCharCode(...bytes);
const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const lossy = new TextDecoder('utf-8', { ignoreBOM: true });

/** The name as text, or null when it is not UTF-8 (lenient decoders read such bytes each their own way). */
function utf8Text(bytes: Uint8Array): string | null {
  try {
    return utf8.decode(bytes);
  } catch {
    return null;
  }
}

/**
 * The host's rule: a relative path without backslash, drive prefix or NUL, in UTF-8, written as
 * the library resolves it: no "." or ".." component, no empty one but a folder's trailing '/'.
 */
function isSafeName(raw: string, text: string | null): boolean {
  if (raw === '' || raw.startsWith('/') || raw.includes('\\') || raw.includes('\0')) return false;
  if (raw.length >= 2 && raw[1] === ':') return false;
  const parts = raw.split('/');
  return parts.every((p, i) => p !== '.' && p !== '..' && (p !== '' || i === parts.length - 1)) && text !== null;
}

/** The MS-DOS directory attribute, or the directory bit of a Unix mode. */
function hasFolderAttributes(madeBy: number, attributes: number): boolean {
  const host = madeBy >> 8;
  return (attributes & 0x10) !== 0 || ((host === 3 || host === 19) && ((attributes >>> 16) & 0o040000) !== 0);
}

interface Extras {
  localOffset: number;
  unicodePath: Uint8Array | null;
}

function readExtras(bytes: Uint8Array, view: DataView, at: number, end: number, record: number): Extras {
  let localOffset = view.getUint32(record + 42, true);
  let unicodePath: Uint8Array | null = null;
  while (at + 4 <= end) {
    const id = view.getUint16(at, true);
    const length = view.getUint16(at + 2, true);
    const data = at + 4;
    if (data + length > end) break;
    if (id === ZIP64_EXTRA && localOffset === SATURATED) {
      // Only the saturated fields are present, in this order: sizes first, then the offset.
      let field = data;
      if (view.getUint32(record + 24, true) === SATURATED) field += 8;
      if (view.getUint32(record + 20, true) === SATURATED) field += 8;
      if (field + 8 <= data + length) localOffset = Number(view.getBigUint64(field, true));
    }
    if (id === UNICODE_PATH_EXTRA && length >= 5 && bytes[data] === 1) unicodePath = bytes.subarray(data + 5, data + length);
    at = data + length;
  }
  return { localOffset, unicodePath };
}

/** The local header's name of the entry there, or null when no header is found. */
function localName(bytes: Uint8Array, view: DataView, at: number): string | null {
  if (at + 30 > bytes.length || view.getUint32(at, true) !== LOCAL_HEADER) return null;
  const end = at + 30 + view.getUint16(at + 26, true);
  return end > bytes.length ? null : byteString(bytes.subarray(at + 30, end));
}

/**
 * Throws ArchiveEntryError for the first entry in the directory that the host refuses: its name
 * unsafe, not written as the library resolves it, not UTF-8, named otherwise in its local header
 * or Unicode path field, or standing twice; or marked as a folder under a file's name. An archive
 * without a directory passes: the library refuses it.
 */
export function checkEntryNames(bytes: Uint8Array): void {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const eocd = endRecordAt(view);
  if (eocd < 0) return;
  const names = new Set<string>();
  let at = directoryOffset(view, eocd);
  while (at + 46 <= eocd && view.getUint32(at, true) === CENTRAL_RECORD) {
    const nameEnd = at + 46 + view.getUint16(at + 28, true);
    const extraEnd = nameEnd + view.getUint16(at + 30, true);
    if (extraEnd > bytes.length) break;
    const nameBytes = bytes.subarray(at + 46, nameEnd);
    const raw = byteString(nameBytes);
    const text = utf8Text(nameBytes);
    const shown = text ?? lossy.decode(nameBytes);
    const extras = readExtras(bytes, view, nameEnd, extraEnd, at);
    if (extras.unicodePath !== null && byteString(extras.unicodePath) !== raw) throw new ArchiveEntryError('unsafe', shown);
    if (!isSafeName(raw, text)) throw new ArchiveEntryError('unsafe', shown);
    const local = localName(bytes, view, extras.localOffset);
    if (local !== null && local !== raw) throw new ArchiveEntryError('unsafe', shown);
    if (names.has(raw)) throw new ArchiveEntryError('duplicate', shown);
    names.add(raw);
    const folder = hasFolderAttributes(view.getUint16(at + 4, true), view.getUint32(at + 38, true));
    if (folder && !raw.endsWith('/')) throw new ArchiveEntryError('folder', shown);
    at = extraEnd + view.getUint16(at + 32, true);
  }
}
