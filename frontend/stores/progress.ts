import { defineStore } from 'pinia';
import { computed, ref } from 'vue';

export type CancelHandler = () => Promise<unknown> | unknown;

export interface ProgressPayload {
  stage: string;
  current: number;
  total: number;
  message: string | null;
}

export const SCENE_READY_TIMEOUT_MS = 30000;

/** Bar percentage: 0 for an unknown total, never above 100. */
export function progressPercent(current: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.round((current / total) * 100));
}

export const useProgressStore = defineStore('progress', () => {
  const active = ref(false);
  const label = ref('');
  const current = ref(0);
  const total = ref(0);
  const name = ref('');
  const blocking = ref(false);
  const cancelHandler = ref<CancelHandler | null>(null);
  const cancelling = ref(false);
  let sceneWaiters: Array<() => void> = [];

  const percent = computed(() => progressPercent(current.value, total.value));

  function start(nextLabel: string, nextTotal: number, options: { blocking?: boolean } = {}): void {
    active.value = true;
    label.value = nextLabel;
    current.value = 0;
    total.value = nextTotal;
    name.value = '';
    blocking.value = options.blocking ?? false;
    cancelHandler.value = null;
    cancelling.value = false;
  }

  function update(nextCurrent: number, nextName?: string): void {
    current.value = nextCurrent;
    if (nextName !== undefined) name.value = nextName;
  }

  function setLabel(nextLabel: string): void {
    label.value = nextLabel;
  }

  function finish(): void {
    active.value = false;
    label.value = '';
    current.value = 0;
    total.value = 0;
    name.value = '';
    blocking.value = false;
    cancelHandler.value = null;
    cancelling.value = false;
  }

  function setCancelHandler(handler: CancelHandler | null): void {
    cancelHandler.value = handler;
  }

  async function requestCancel(): Promise<void> {
    const handler = cancelHandler.value;
    if (cancelling.value || !handler) return;
    cancelling.value = true;
    try {
      await handler();
    } catch (err) {
      console.error('[progress] cancel handler failed:', err);
    }
  }

  /**
   * Feeds a host progress event into the run: a new positive total restarts it (blocking), then the
   * count and, when present, the message as the item name. `onRestart` re-installs a cancel handler.
   */
  function applyHostProgress(payload: ProgressPayload, stageLabel: string, onRestart?: () => void): void {
    if (payload.total > 0 && payload.total !== total.value) {
      start(stageLabel || label.value, payload.total, { blocking: true });
      onRestart?.();
    }
    update(payload.current, payload.message ?? undefined);
  }

  function awaitSceneReady(timeoutMs: number = SCENE_READY_TIMEOUT_MS): Promise<void> {
    return new Promise((resolve) => {
      let done = false;
      const waiter = () => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        resolve();
      };
      const timer = setTimeout(() => {
        sceneWaiters = sceneWaiters.filter((w) => w !== waiter);
        waiter();
      }, timeoutMs);
      sceneWaiters.push(waiter);
    });
  }

  function notifySceneReady(): void {
    const waiting = sceneWaiters;
    sceneWaiters = [];
    for (const w of waiting) w();
  }

  return {
    active,
    label,
    current,
    total,
    name,
    blocking,
    cancelHandler,
    cancelling,
    percent,
    start,
    update,
    setLabel,
    finish,
    setCancelHandler,
    requestCancel,
    applyHostProgress,
    awaitSceneReady,
    notifySceneReady,
  };
});
