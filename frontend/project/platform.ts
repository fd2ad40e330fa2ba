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
  writeTextFile: (path: string, contents: string) => hostFs.writeTextFile(path, contents),
  writeFile: (path: string, bytes: Uint8Array) => hostFs.writeFile(path, bytes),
  readDir: hostFs.readDir,
  remove: (path: string, recursive = false) => hostFs.remove(path, { recursive }),
  /** Copies on the host side, so that a large file never passes through the page. */
  copyFile: (fromPath: string, toPath: string) => invokePlugin<void>('fs', 'copy_file', { fromPath, toPath }),
};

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
