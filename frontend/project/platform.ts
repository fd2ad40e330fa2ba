// The framework services the project core calls on the desktop: file system, dialogs, paths,
// asset addresses and restart. One small face, so that the rest of the project core does not
// depend on how the host spells its service calls.
import { invoke, listen, type HostEvent, type UnlistenFn } from '../host/bridge';

const call = <T>(module: string, command: string, args: Record<string, unknown> = {}) =>
  invoke<T>(`plugin:${module}|${command}`, args);

function toBase64(bytes: Uint8Array): string {
  let bin = '';
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) bin += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(bin);
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory?: boolean;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export const fs = {
  mkdir: (path: string) => call<void>('fs', 'mkdir', { path, options: { recursive: true } }),
  exists: (path: string) => call<boolean>('fs', 'exists', { path }),
  readTextFile: (path: string) => call<string>('fs', 'read_text_file', { path }),
  writeTextFile: (path: string, contents: string) => call<void>('fs', 'write_text_file', { path, contents }),
  writeFile: (path: string, bytes: Uint8Array) =>
    call<void>('fs', 'write_file', { path, contents: toBase64(bytes), encoding: 'base64' }),
  readDir: (path: string) => call<DirEntry[]>('fs', 'read_dir', { path }),
  remove: (path: string, recursive = false) => call<void>('fs', 'remove', { path, options: { recursive } }),
  rename: (from: string, to: string) => call<void>('fs', 'rename', { oldPath: from, newPath: to }),
  /** Copies on the host side, so that a large file never passes through the page. */
  copyFile: (from: string, to: string) => call<void>('fs', 'copy_file', { fromPath: from, toPath: to }),
};

/** Writes a text file so that a failed or cut-short write leaves the previous file intact. */
export async function writeTextFileAtomic(path: string, contents: string): Promise<void> {
  const tmp = `${path}.tmp-${Date.now().toString(36)}`;
  await fs.writeTextFile(tmp, contents);
  try {
    await fs.rename(tmp, path);
  } catch (err) {
    await fs.remove(tmp).catch(() => {});
    throw err;
  }
}

export const dialog = {
  save: (opts: { title: string; filters: DialogFilter[]; defaultPath?: string }) =>
    call<string | null>('dialog', 'save', { options: opts }),
  open: (opts: { title?: string; multiple?: boolean; directory?: boolean; filters?: DialogFilter[] }) =>
    call<string | string[] | null>('dialog', 'open', { options: opts }),
};

export const path = {
  join: (...parts: string[]) => call<string>('path', 'join', { paths: parts }),
  appDataDir: () => call<string>('path', 'resolve_directory', { directory: 'AppData' }),
  appCacheDir: () => call<string>('path', 'resolve_directory', { directory: 'AppCache' }),
};

/** The address under which the web view shows a local file. */
export function convertFileSrc(filePath: string): string {
  return `asset://localhost/${encodeURIComponent(filePath)}`;
}

export const processService = {
  relaunch: () => call<void>('process', 'restart'),
};

export type { HostEvent, UnlistenFn };
export { listen };
