// The compression-bomb rule of the browser's archive reader, the host reader's rule: a compressed
// entry, or the compressed assets together, may not inflate to more than MAX_INFLATE_RATIO times
// their stored size once past INFLATE_RATIO_FLOOR (real media is stored or barely shrinks, project
// documents about 30:1), and no entry inflates past the size it declares.
import type JSZip from 'jszip';

export const MAX_INFLATE_RATIO = 1000;
export const INFLATE_RATIO_FLOOR = 64 * 1024 * 1024;

/** An archive refused by the rule; its message is for the log, the user gets a catalogue text. */
export class ArchiveBombError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ArchiveBombError';
  }
}

// What JSZip keeps of an entry's directory record (not in its public types).
interface EntryRecord {
  _data?: { compressedSize?: number; uncompressedSize?: number; compression?: { magic?: string } };
}
interface ChunkStream {
  on(event: 'data', fn: (chunk: Uint8Array<ArrayBuffer>) => void): ChunkStream;
  on(event: 'error', fn: (err: unknown) => void): ChunkStream;
  on(event: 'end', fn: () => void): ChunkStream;
  resume(): ChunkStream;
  pause(): ChunkStream;
}

const STORED_MAGIC = '\x00\x00';

function sizes(entry: JSZip.JSZipObject): { stored: number; inflated: number; compressed: boolean } {
  const data = (entry as unknown as EntryRecord)._data;
  return {
    stored: data?.compressedSize ?? 0,
    inflated: data?.uncompressedSize ?? 0,
    compressed: data?.compression?.magic !== STORED_MAGIC,
  };
}

function breaksRule(stored: number, inflated: number): boolean {
  return inflated > INFLATE_RATIO_FLOOR && inflated > stored * MAX_INFLATE_RATIO;
}

/** Throws ArchiveBombError when a compressed entry, or the compressed entries of `assetNames` together, break the rule. */
export function checkInflation(zip: JSZip, assetNames: string[]): void {
  for (const entry of Object.values(zip.files)) {
    const s = sizes(entry);
    if (s.compressed && breaksRule(s.stored, s.inflated)) {
      throw new ArchiveBombError(`entry "${entry.name}" would inflate to ${s.inflated} bytes from ${s.stored} stored bytes`);
    }
  }
  let stored = 0;
  let inflated = 0;
  for (const name of assetNames) {
    const s = sizes(zip.files[name]);
    if (!s.compressed) continue;
    stored += s.stored;
    inflated += s.inflated;
  }
  if (breaksRule(stored, inflated)) {
    throw new ArchiveBombError(`the archive's compressed assets would inflate to ${inflated} bytes from ${stored} stored bytes`);
  }
}

// The entry's chunks as it inflates them, refused as soon as they run past its declared size.
function readChunks(entry: JSZip.JSZipObject): Promise<Uint8Array<ArrayBuffer>[]> {
  const declared = sizes(entry).inflated;
  return new Promise((resolve, reject) => {
    const chunks: Uint8Array<ArrayBuffer>[] = [];
    let size = 0;
    let stopped = false;
    const stream = (entry as unknown as { internalStream(type: 'uint8array'): ChunkStream }).internalStream('uint8array');
    stream
      .on('data', (chunk) => {
        if (stopped) return;
        size += chunk.length;
        if (size > declared) {
          stopped = true;
          stream.pause();
          reject(new ArchiveBombError(`entry "${entry.name}" holds more data than its declared size`));
          return;
        }
        chunks.push(chunk);
      })
      .on('error', (err) => {
        stopped = true;
        reject(err);
      })
      .on('end', () => {
        if (!stopped) resolve(chunks);
      })
      .resume();
  });
}

/** An entry as a blob of the given type, read within its declared size. */
export async function readBlobBounded(entry: JSZip.JSZipObject, type: string): Promise<Blob> {
  return new Blob(await readChunks(entry), { type });
}

/** An entry as UTF-8 text, read within its declared size. */
export async function readTextBounded(entry: JSZip.JSZipObject): Promise<string> {
  const decoder = new TextDecoder();
  let text = '';
  for (const chunk of await readChunks(entry)) text += decoder.decode(chunk, { stream: true });
  return text + decoder.decode();
}
