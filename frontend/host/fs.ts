// The file-system service. Paths must be absolute and inside the allowed folders (the user's home
// and documents, the application's folders, the temporary and cache folders, and whatever the user
// picked in an open dialog); anything else is refused by the host before it is touched.
import { base64ToBytes, bytesToBase64, invokePlugin } from './core';

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: Date | null;
  atime: Date | null;
  birthtime: Date | null;
  readonly: boolean;
  mode: number;
}

export interface WriteFileOptions {
  /** Add to the end instead of replacing the file. */
  append?: boolean;
  /** Create the file when missing (default true). */
  create?: boolean;
}

export function exists(path: string): Promise<boolean> {
  return invokePlugin('fs', 'exists', { path });
}

export function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invokePlugin('fs', 'mkdir', { path, options });
}

export function readDir(path: string): Promise<DirEntry[]> {
  return invokePlugin('fs', 'read_dir', { path });
}

export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await invokePlugin<string>('fs', 'read_file', { path }));
}

export function readTextFile(path: string): Promise<string> {
  return invokePlugin('fs', 'read_text_file', { path });
}

/** Replaces the file through a temporary file, so a failed write leaves the old contents. */
export async function writeFile(
  path: string,
  data: Uint8Array | ArrayBuffer | Blob,
  options: WriteFileOptions = {},
): Promise<void> {
  let bytes: Uint8Array;
  if (data instanceof Uint8Array) bytes = data;
  else if (data instanceof ArrayBuffer) bytes = new Uint8Array(data);
  else bytes = new Uint8Array(await data.arrayBuffer());
  return invokePlugin('fs', 'write_file', { path, data: bytesToBase64(bytes), options });
}

export function writeTextFile(path: string, data: string, options: WriteFileOptions = {}): Promise<void> {
  return invokePlugin('fs', 'write_text_file', { path, data, options });
}

export function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invokePlugin('fs', 'remove', { path, options });
}

export async function stat(path: string): Promise<FileInfo> {
  const raw = await invokePlugin<Omit<FileInfo, 'mtime' | 'atime' | 'birthtime'> & {
    mtime: number | null;
    atime: number | null;
    birthtime: number | null;
  }>('fs', 'stat', { path });
  const date = (ms: number | null) => (ms === null ? null : new Date(ms));
  return { ...raw, mtime: date(raw.mtime), atime: date(raw.atime), birthtime: date(raw.birthtime) };
}
