// The progress run that saving, opening and the cache move report to. It has the face of the
// frame's progress store (start, update, setLabel, setCancelHandler, finish, awaitSceneReady);
// until the frame provides that store this module keeps the state itself, and the frame's
// display can read `projectProgress` directly.
import { reactive } from 'vue';

export interface ProgressState {
  active: boolean;
  label: string;
  current: number;
  total: number;
  itemName: string;
  blocking: boolean;
  cancellable: boolean;
}

export const projectProgress = reactive<ProgressState>({
  active: false,
  label: '',
  current: 0,
  total: 0,
  itemName: '',
  blocking: false,
  cancellable: false,
});

let cancelHandler: (() => unknown) | null = null;
let sceneWaiters: (() => void)[] = [];
let sceneViewers = 0;

export const SCENE_READY_TIMEOUT_MS = 30000;

export const progress = {
  get total(): number {
    return projectProgress.total;
  },
  start(label: string, total: number, opts: { blocking?: boolean } = {}): void {
    Object.assign(projectProgress, { active: true, label, total, current: 0, itemName: '', blocking: !!opts.blocking, cancellable: false });
    cancelHandler = null;
  },
  update(current: number, itemName?: string): void {
    projectProgress.current = current;
    if (itemName !== undefined) projectProgress.itemName = itemName;
  },
  setLabel(label: string): void {
    projectProgress.label = label;
  },
  setCancelHandler(handler: () => unknown): void {
    cancelHandler = handler;
    projectProgress.cancellable = true;
  },
  /** Runs the cancel action once. */
  cancel(): void {
    const h = cancelHandler;
    cancelHandler = null;
    projectProgress.cancellable = false;
    if (!h) return;
    Promise.resolve()
      .then(h)
      .catch((err) => console.warn('[progress] cancel handler failed:', err));
  },
  finish(): void {
    Object.assign(projectProgress, { active: false, label: '', current: 0, total: 0, itemName: '', blocking: false, cancellable: false });
    cancelHandler = null;
  },
  /** Called by a panorama view when its first scene is on screen. */
  notifySceneReady(): void {
    const waiting = sceneWaiters;
    sceneWaiters = [];
    for (const w of waiting) w();
  },
  /**
   * Waits for the first scene to show, at most 30 s. Without any panorama view on the page there
   * is nothing to wait for.
   */
  awaitSceneReady(timeoutMs = SCENE_READY_TIMEOUT_MS): Promise<void> {
    if (sceneViewers === 0) return Promise.resolve();
    return new Promise((resolve) => {
      const timer = setTimeout(done, timeoutMs);
      function done() {
        clearTimeout(timer);
        sceneWaiters = sceneWaiters.filter((w) => w !== done);
        resolve();
      }
      sceneWaiters.push(done);
    });
  },
  /** A panorama view registers while it is mounted; the returned function unregisters it. */
  registerSceneViewer(): () => void {
    sceneViewers++;
    let done = false;
    return () => {
      if (!done) sceneViewers--;
      done = true;
    };
  },
};

/**
 * Listens to a host progress event the way saving and opening do: a different positive total
 * re-bases the run; the count never moves backwards within one total, since events can arrive out
 * of order; "done" is ignored.
 */
export function followHostProgress(label: () => string) {
  let highest = 0;
  return (p: { stage: string; current: number; total: number; message: string | null }) => {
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
