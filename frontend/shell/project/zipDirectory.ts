// The entry names of a ZIP archive as its central directory lists them, every record counted: the
// archive library keys entries by name, so a second entry of one name would silently replace the
// first.

const EOCD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_EOCD = 0x06064b50;
const CENTRAL_RECORD = 0x02014b50;
const EOCD_SIZE = 22;
const MAX_COMMENT = 0xffff;

function endRecordAt(view: DataView): number {
  for (let at = view.byteLength - EOCD_SIZE; at >= Math.max(0, view.byteLength - EOCD_SIZE - MAX_COMMENT); at--) {
    if (view.getUint32(at, true) === EOCD) return at;
  }
  return -1;
}

/** Where the central directory starts, the ZIP64 record's value when the plain one is saturated. */
function directoryOffset(view: DataView, eocd: number): number {
  const offset = view.getUint32(eocd + 16, true);
  if (offset !== 0xffffffff || eocd < 20 || view.getUint32(eocd - 20, true) !== ZIP64_LOCATOR) return offset;
  const record = Number(view.getBigUint64(eocd - 12, true));
  if (record + 56 > view.byteLength || view.getUint32(record, true) !== ZIP64_EOCD) return offset;
  return Number(view.getBigUint64(record + 48, true));
}

/** Each record's name as its raw bytes (one character per byte); empty when no directory is found. */
export function centralDirectoryNames(bytes: Uint8Array): string[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const eocd = endRecordAt(view);
  if (eocd < 0) return [];
  const names: string[] = [];
  let at = directoryOffset(view, eocd);
  while (at + 46 <= eocd && view.getUint32(at, true) === CENTRAL_RECORD) {
    const nameLength = view.getUint16(at + 28, true);
    const end = at + 46 + nameLength;
    if (end > view.byteLength) break;
    names.push(String.fromCharCode(...bytes.subarray(at + 46, end)));
    at = end + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return names;
}

/** The first name that stands twice in the directory, read as UTF-8, or null. */
export function duplicateEntryName(bytes: Uint8Array): string | null {
  const seen = new Set<string>();
  for (const name of centralDirectoryNames(bytes)) {
    if (seen.has(name)) return new TextDecoder().decode(Uint8Array.from(name, (c) => c.charCodeAt(0)));
    seen.add(name);
  }
  return null;
}
