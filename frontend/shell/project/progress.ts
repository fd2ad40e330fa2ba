// How saving, opening and the cache move drive the frame's progress run.
import { useProgressStore } from '../../stores/progress';
import { hasSlotComponent } from '../slots';

export interface HostProgress {
  stage: string;
  current: number;
  total: number;
  message: string | null;
}

export const progress = {
  get total(): number {
    return useProgressStore().total;
  },
  start(label: string, total: number, opts: { blocking?: boolean } = {}): void {
    useProgressStore().start(label, total, opts);
  },
  update(current: number, itemName?: string): void {
    useProgressStore().update(current, itemName);
  },
  setLabel(label: string): void {
    useProgressStore().setLabel(label);
  },
  setCancelHandler(handler: () => unknown): void {
    useProgressStore().setCancelHandler(handler);
  },
  finish(): void {
    useProgressStore().finish();
  },
  /** Waits for the canvas to show the first scene (at most 30 s); a build without a canvas has none to wait for. */
  awaitSceneReady(): Promise<void> {
    if (!hasSlotComponent('PreviewCanvas')) return Promise.resolve();
    return useProgressStore().awaitSceneReady();
  },
};

/**
 * Follows a host progress event the way saving and opening do: a different positive total
 * re-bases the run; within one total the count never moves backwards, since events can arrive out
 * of order; "done" is ignored.
 */
export function followHostProgress(label: () => string) {
  let highest = 0;
  return (p: HostProgress) => {
    if (p.stage === 'done') return;
    if (p.total > 0 && p.total !== progress.total) {
      progress.start(label(), p.total, { blocking: true });
      highest = 0;
    }
    if (p.current < highest) return;
    highest = p.current;
    progress.update(p.current, p.message ?? undefined);
  };
}
