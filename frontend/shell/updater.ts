// Update check and install (desktop only). The last check that found a release is remembered;
// installing always installs that one.
import { translate } from '../i18n';
import { useProgressStore } from '../stores/progress';
import {
  isDesktop,
  relaunch,
  updaterCheck,
  updaterDownloadAndInstall,
  type UpdateRelease,
} from './platform';
import { shellHooks } from './slots';

export const STARTUP_UPDATE_CHECK_DELAY_MS = 5000;

export interface UpdateInfo {
  version: string;
  notes: string;
  date: string | null;
}

let remembered: UpdateRelease | null = null;

export async function checkForUpdate(): Promise<UpdateInfo | null> {
  if (!isDesktop) return null;
  try {
    const found = await updaterCheck();
    remembered = found;
    if (!found) return null;
    return { version: found.version, notes: found.body ?? '', date: found.date ?? null };
  } catch (err) {
    console.error('[appUpdater] checkForUpdate failed:', err);
    throw err;
  }
}

/** True when a found release waits to be installed. */
export function hasRememberedUpdate(): boolean {
  return remembered !== null;
}

/**
 * Downloads and installs the remembered release with a blocking progress display, then restarts.
 * `beforeInstall` runs first (the unsaved-changes question); resolving false installs nothing.
 */
export async function downloadAndInstall(beforeInstall?: () => Promise<boolean>): Promise<void> {
  const release = remembered;
  if (!isDesktop || !release) return;
  if (beforeInstall && !(await beforeInstall())) return;
  await shellHooks.stopPreviewServer?.();
  const progress = useProgressStore();
  const label = translate('progress.updaterDownloading');
  progress.start(label, 0, { blocking: true });
  let downloaded = 0;
  try {
    await updaterDownloadAndInstall(release, (e) => {
      if (e.event === 'Started') {
        progress.start(label, e.data.contentLength ?? 0, { blocking: true });
        downloaded = 0;
      } else if (e.event === 'Progress') {
        downloaded += e.data?.chunkLength ?? 0;
        progress.update(downloaded);
      } else if (e.event === 'Finished') {
        progress.update(progress.total);
      }
    });
  } finally {
    progress.finish();
  }
  await relaunch();
}

/** Forgets the remembered release (tests). */
export function forgetRememberedUpdate(): void {
  remembered = null;
}
