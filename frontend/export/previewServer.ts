// The host's preview server, seen from the page: stopping it also deletes its temporary folders.
import { invoke, isDesktop } from '../host/bridge';

/** Never rejects: a failure is only logged, so closing the window is never held up. */
export async function stopPreviewServer(): Promise<void> {
  if (!isDesktop) return;
  try {
    await invoke('stop_preview_server');
  } catch (err) {
    console.warn('[previewServer] stop failed:', err);
  }
}
