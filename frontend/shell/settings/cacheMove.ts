// The host calls behind the settings dialog's cache section: moving the cached files to another
// folder with progress and cancel, deleting the former copies, and former cache folders.
import { invoke, listen, type UnlistenFn } from '../../host/bridge';
import { translate } from '../../i18n';
import { progress } from '../project/progress';

export interface MigrateResult {
  cancelled: boolean;
  copied: { fileName: string; oldPath: string; newPath: string }[];
  skippedExisting: number;
  failed: string[];
  totalBytes: number;
}

export interface DeleteFilesResult {
  deletedCount: number;
  bytesFreed: number;
  failed: string[];
}

export function migrateStageLabel(stage: string): string {
  switch (stage) {
    case 'scanning':
      return translate('progress.migrateStageScanning');
    case 'copying':
      return translate('progress.migrateStageCopying');
    case 'done':
      return translate('progress.migrateStageDone');
    default:
      return translate('progress.migratingCache');
  }
}

/** Size text of the dialog: megabytes with one decimal below 1024 MB, else gigabytes with two. */
export function sizeText(bytes: number): string {
  const mb = bytes / 1048576;
  return mb < 1024 ? `${mb.toFixed(1)} MB` : `${(mb / 1024).toFixed(2)} GB`;
}

export async function migrateCacheDir(oldDir: string, newDir: string): Promise<MigrateResult> {
  const cancel = () => {
    invoke('cancel_cache_migration').catch(() => {});
  };
  progress.start(translate('progress.migratingCache'), 0, { blocking: true });
  progress.setCancelHandler(cancel);
  let unlisten: UnlistenFn | null = null;
  try {
    unlisten = listen<{ stage: string; current: number; total: number; message: string | null }>('cache_migrate_progress', (e) => {
      const p = e.payload;
      const label = migrateStageLabel(p.stage);
      if (p.total > 0 && p.total !== progress.total) {
        progress.start(label, p.total, { blocking: true });
        progress.setCancelHandler(cancel);
      } else {
        progress.setLabel(label);
      }
      progress.update(p.current, p.message ?? undefined);
    });
    return await invoke<MigrateResult>('migrate_cache_dir', { args: { oldDir, newDir } });
  } finally {
    unlisten?.();
    progress.finish();
  }
}

export const deleteMigratedFiles = (oldDir: string, fileNames: string[]) =>
  invoke<DeleteFilesResult>('delete_migrated_files', { args: { oldDir, fileNames } });
export const deleteStaleCacheDir = (dir: string) => invoke<DeleteFilesResult>('delete_stale_cache_dir', { args: { dir } });
export const listStaleCacheDirs = () => invoke<string[]>('list_stale_cache_dirs');
export const forgetStaleCacheDir = (dir: string) => invoke<void>('forget_stale_cache_dir', { args: { dir } });
