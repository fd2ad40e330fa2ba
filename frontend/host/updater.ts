// The update service: the host checks the release feed, downloads a newer release, verifies its
// signature against the built-in key and replaces the installed program.
import { invokePlugin } from './core';
import { listen } from './event';

export const UPDATER_PROGRESS_EVENT = 'trelluna://updater-progress';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string;
  rawJson: Record<string, unknown>;
}

interface ProgressPayload {
  rid: number;
  event: 'Started' | 'Progress' | 'Finished';
  data: { contentLength?: number | null; chunkLength?: number };
}

export class Update {
  readonly available = true;
  readonly currentVersion: string;
  readonly version: string;
  readonly date?: string;
  readonly body?: string;
  readonly rawJson: Record<string, unknown>;
  private readonly rid: number;

  constructor(meta: UpdateMetadata) {
    this.rid = meta.rid;
    this.currentVersion = meta.currentVersion;
    this.version = meta.version;
    this.date = meta.date ?? undefined;
    this.body = meta.body || undefined;
    this.rawJson = meta.rawJson;
  }

  download(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return this.withProgress('download', onEvent);
  }

  install(): Promise<void> {
    return invokePlugin('updater', 'install', { rid: this.rid });
  }

  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return this.withProgress('download_and_install', onEvent);
  }

  private async withProgress(command: string, onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const unlisten = onEvent
      ? await listen<ProgressPayload>(UPDATER_PROGRESS_EVENT, ({ payload }) => {
          if (payload.rid !== this.rid) return;
          if (payload.event === 'Started')
            onEvent({ event: 'Started', data: { contentLength: payload.data.contentLength ?? undefined } });
          else if (payload.event === 'Progress')
            onEvent({ event: 'Progress', data: { chunkLength: payload.data.chunkLength ?? 0 } });
          else onEvent({ event: 'Finished' });
        })
      : () => {};
    try {
      await invokePlugin('updater', command, { rid: this.rid });
    } finally {
      unlisten();
    }
  }
}

/** A release newer than the running version, or null. */
export async function check(): Promise<Update | null> {
  const meta = await invokePlugin<UpdateMetadata | null>('updater', 'check');
  return meta ? new Update(meta) : null;
}
