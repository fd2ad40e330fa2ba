// The framework services the project core calls on the desktop, gathered in one small face.
import * as hostDialog from '../host/dialog';
import * as hostFs from '../host/fs';
import * as hostPath from '../host/path';
import { convertFileSrc, invokePlugin } from '../host/core';

export { convertFileSrc };
export type { DialogFilter } from '../host/dialog';
export type { DirEntry } from '../host/fs';

export const fs = {
  mkdir: (path: string) => hostFs.mkdir(path, { recursive: true }),
  exists: hostFs.exists,
  readTextFile: hostFs.readTextFile,
  readFile: hostFs.readFile,
  writeTextFile: (path: string, contents: string) => hostFs.writeTextFile(path, contents),
  writeFile: (path: string, bytes: Uint8Array) => hostFs.writeFile(path, bytes),
  appendFile: (path: string, bytes: Uint8Array) => hostFs.writeFile(path, bytes, { append: true }),
  readDir: hostFs.readDir,
  remove: (path: string, recursive = false) => hostFs.remove(path, { recursive }),
  /** Copies on the host side, so that a large file never passes through the page. */
};

const CHUNK_BYTES = 8 * 1024 * 1024;

/**
 * Writes a Blob (a dropped or picked File) to a file in slices, so that a multi-gigabyte video is
 * never held whole in the page. A failed write removes the partial file.
 */
export async function writeBlobInChunks(path: string, blob: Blob, chunkBytes = CHUNK_BYTES): Promise<void> {
  try {
    if (blob.size <= chunkBytes) {
      await fs.writeFile(path, new Uint8Array(await blob.arrayBuffer()));
      return;
    }
    for (let offset = 0; offset < blob.size; offset += chunkBytes) {
      const bytes = new Uint8Array(await blob.slice(offset, offset + chunkBytes).arrayBuffer());
      if (offset === 0) await fs.writeFile(path, bytes);
      else await fs.appendFile(path, bytes);
    }
  } catch (err) {
    await fs.remove(path).catch(() => {});
    throw err;
  }
}

/** The host's file service replaces a file through a temporary file beside it, so a failed write leaves the old one. */
export const writeTextFileAtomic = (path: string, contents: string): Promise<void> => hostFs.writeTextFile(path, contents);

export const dialog = {
  save: hostDialog.save,
  open: (options: hostDialog.OpenDialogOptions) => hostDialog.open(options) as Promise<string | string[] | null>,
};

export const path = {
  join: hostPath.join,
  appDataDir: hostPath.appDataDir,
  appCacheDir: hostPath.appCacheDir,
};
