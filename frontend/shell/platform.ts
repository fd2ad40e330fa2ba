// The framework services the frame uses (window, dialogs, shell open, updater, process), in one
// place; in a plain browser each has a browser form or does nothing.
import {
  dialog,
  invoke,
  isDesktop,
  process as hostProcess,
  shell,
  updater,
  window as hostWindow,
  type UnlistenFn,
} from '../host';

export { isDesktop };

export async function setWindowTitle(title: string): Promise<void> {
  if (!isDesktop) {
    document.title = title;
    return;
  }
  await hostWindow.getCurrentWindow().setTitle(title);
}

export interface CloseRequest {
  preventDefault(): void;
}

/**
 * Subscribes to the main window's close requests. While the page listens, the host leaves the
 * decision to the page: a handler that does not call preventDefault lets the window go.
 */
export function onCloseRequested(handler: (e: CloseRequest) => void | Promise<void>): Promise<UnlistenFn> {
  return hostWindow.getCurrentWindow().onCloseRequested(handler);
}

export function destroyWindow(): Promise<void> {
  return hostWindow.getCurrentWindow().destroy();
}

export function closeWindow(): Promise<void> {
  return hostWindow.getCurrentWindow().close();
}

export type MessageKind = 'info' | 'warning' | 'error';

/** The native message box on the desktop; the page's alert in a browser. */
export async function messageBox(message: string, kind: MessageKind = 'info'): Promise<void> {
  if (!isDesktop) {
    window.alert(message);
    return;
  }
  await dialog.message(message, { kind });
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The native open dialog for one file; null when dismissed. */
export async function pickFile(title: string, filters: FileFilter[]): Promise<string | null> {
  if (!isDesktop) return null;
  return dialog.open({ title, filters, multiple: false, directory: false });
}

/** Opens an address in the user's default browser (desktop) or a new tab (browser). */
export async function openExternal(url: string): Promise<void> {
  if (!isDesktop) {
    window.open(url, '_blank', 'noopener,noreferrer');
    return;
  }
  await shell.open(url);
}

export type UpdateRelease = updater.Update;
export type DownloadEvent = updater.DownloadEvent;

export function updaterCheck(): Promise<UpdateRelease | null> {
  return updater.check();
}

export function updaterDownloadAndInstall(release: UpdateRelease, onEvent: (e: DownloadEvent) => void): Promise<void> {
  return release.downloadAndInstall(onEvent);
}

export function relaunch(): Promise<void> {
  return hostProcess.relaunch();
}

/** One answered call at start tells that the page and the host hear each other. */
export async function probeHost(): Promise<boolean> {
  if (!isDesktop) return false;
  try {
    await invoke<boolean>('path_exists', { path: '/' });
    return true;
  } catch (err) {
    console.error('[App] host bridge did not answer:', err);
    return false;
  }
}
