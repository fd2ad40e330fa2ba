// Thin wrappers over the desktop's framework services (window, dialogs, shell open, updater,
// process) so the frame depends on one module; in a plain browser each has a browser form or
// does nothing.
import { invoke, isDesktop, listen, type UnlistenFn } from '../host';

export { isDesktop };

export async function setWindowTitle(title: string): Promise<void> {
  if (!isDesktop) {
    document.title = title;
    return;
  }
  await invoke('plugin:window|set_title', { value: title });
}

export interface CloseRequest {
  preventDefault(): void;
}

const CLOSE_REQUESTED_EVENT = 'trelluna://close-requested';
const UPDATER_PROGRESS_EVENT = 'trelluna://updater-progress';

/**
 * Subscribes to the main window's close requests. While the page listens, the host keeps the window
 * open and leaves the decision to the page: a handler that does not call preventDefault (before its
 * first await) lets the window go, which destroys it.
 */
export async function onCloseRequested(handler: (e: CloseRequest) => unknown): Promise<UnlistenFn> {
  const stopListening = listen<unknown>(CLOSE_REQUESTED_EVENT, () => {
    let prevented = false;
    void Promise.resolve(handler({ preventDefault: () => (prevented = true) })).catch((err) =>
      console.error('[App] close handler failed:', err),
    );
    if (!prevented) void destroyWindow().catch((err) => console.error('[App] win.destroy() failed:', err));
  });
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event: CLOSE_REQUESTED_EVENT });
  } catch (err) {
    stopListening();
    throw err;
  }
  return () => {
    stopListening();
    void invoke('plugin:event|unlisten', { event: CLOSE_REQUESTED_EVENT, eventId }).catch(() => {});
  };
}

export async function destroyWindow(): Promise<void> {
  await invoke('plugin:window|destroy');
}

export async function closeWindow(): Promise<void> {
  await invoke('plugin:window|close');
}

export type MessageKind = 'info' | 'warning' | 'error';

/** The native message box on the desktop; the page's alert in a browser. */
export async function messageBox(message: string, kind: MessageKind = 'info'): Promise<void> {
  if (!isDesktop) {
    window.alert(message);
    return;
  }
  await invoke('plugin:dialog|message', { message, kind });
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The native open dialog for one file; null when dismissed. */
export async function pickFile(title: string, filters: FileFilter[]): Promise<string | null> {
  if (!isDesktop) return null;
  const picked = await invoke<string | string[] | null>('plugin:dialog|open', {
    title,
    filters,
    multiple: false,
    directory: false,
  });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked ?? null;
}

/** Opens an address in the user's default browser (desktop) or a new tab (browser). */
export async function openExternal(url: string): Promise<void> {
  if (!isDesktop) {
    window.open(url, '_blank', 'noopener,noreferrer');
    return;
  }
  await invoke('plugin:shell|open', { path: url });
}

export interface UpdateManifest {
  /** The host's handle of the release found by this check. */
  rid?: number;
  version: string;
  body?: string | null;
  date?: string | null;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength?: number | null } }
  | { event: 'Finished'; data?: unknown };

export async function updaterCheck(): Promise<UpdateManifest | null> {
  return (await invoke<UpdateManifest | null>('plugin:updater|check')) ?? null;
}

export async function updaterDownloadAndInstall(
  release: UpdateManifest,
  onEvent: (e: DownloadEvent) => void,
): Promise<void> {
  const unlisten = listen<DownloadEvent & { rid?: number }>(UPDATER_PROGRESS_EVENT, (e) => {
    if (e.payload.rid === undefined || e.payload.rid === release.rid) onEvent(e.payload);
  });
  try {
    await invoke('plugin:updater|download_and_install', { rid: release.rid });
  } finally {
    unlisten();
  }
}

export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart');
}

/** Stops the preview server and so removes its temporary folders; never rejects. */
export async function stopPreviewServer(): Promise<void> {
  if (!isDesktop) return;
  try {
    await invoke('stop_preview_server');
  } catch (err) {
    console.warn('[previewServer] stop failed:', err);
  }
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
