// The path service: POSIX path arithmetic done by the host (one implementation for both halves),
// and the per-user folders.
import { invokePlugin } from './core';

export const sep = '/';
export const delimiter = ':';

export function join(...paths: string[]): Promise<string> {
  return invokePlugin('path', 'join', { paths });
}
export function resolve(...paths: string[]): Promise<string> {
  return invokePlugin('path', 'resolve', { paths });
}
export function normalize(path: string): Promise<string> {
  return invokePlugin('path', 'normalize', { path });
}
export function dirname(path: string): Promise<string> {
  return invokePlugin('path', 'dirname', { path });
}
export function basename(path: string, ext?: string): Promise<string> {
  return invokePlugin('path', 'basename', { path, ext });
}
export function extname(path: string): Promise<string> {
  return invokePlugin('path', 'extname', { path });
}
export function isAbsolute(path: string): Promise<boolean> {
  return invokePlugin('path', 'is_absolute', { path });
}

export type BaseDirectory =
  | 'appconfig' | 'appdata' | 'applocaldata' | 'appcache' | 'applog'
  | 'home' | 'document' | 'desktop' | 'download' | 'picture' | 'video' | 'audio' | 'template' | 'public'
  | 'config' | 'data' | 'localdata' | 'cache' | 'log' | 'temp' | 'runtime' | 'font' | 'resource' | 'exe';

/** A per-user folder, optionally with a relative path below it; rejects when the system has none. */
export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invokePlugin('path', 'resolve_directory', { directory, path });
}

export const appConfigDir = () => resolveDirectory('appconfig');
export const appDataDir = () => resolveDirectory('appdata');
export const appLocalDataDir = () => resolveDirectory('applocaldata');
export const appCacheDir = () => resolveDirectory('appcache');
export const appLogDir = () => resolveDirectory('applog');
export const homeDir = () => resolveDirectory('home');
export const documentDir = () => resolveDirectory('document');
export const desktopDir = () => resolveDirectory('desktop');
export const downloadDir = () => resolveDirectory('download');
export const pictureDir = () => resolveDirectory('picture');
export const videoDir = () => resolveDirectory('video');
export const audioDir = () => resolveDirectory('audio');
export const templateDir = () => resolveDirectory('template');
export const publicDir = () => resolveDirectory('public');
export const configDir = () => resolveDirectory('config');
export const dataDir = () => resolveDirectory('data');
export const localDataDir = () => resolveDirectory('localdata');
export const cacheDir = () => resolveDirectory('cache');
export const tempDir = () => resolveDirectory('temp');
export const runtimeDir = () => resolveDirectory('runtime');
export const fontDir = () => resolveDirectory('font');
export const resourceDir = () => resolveDirectory('resource');
export const executableDir = () => resolveDirectory('exe');
