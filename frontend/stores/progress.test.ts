import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { progressPercent, useProgressStore } from './progress';

describe('progress store', () => {
  beforeEach(() => setActivePinia(createPinia()));
  afterEach(() => vi.useRealTimers());

  it.each([
    [0, 0, 0],
    [2, 5, 40],
    [7, 5, 100],
    [1, 3, 33],
  ])('%i of %i is %i %%', (current, total, pct) => {
    expect(progressPercent(current, total)).toBe(pct);
  });

  it('a run starts fresh, keeps the name unless one is given, and finish restores everything', () => {
    const p = useProgressStore();
    p.start('Saving', 10, { blocking: true });
    p.setCancelHandler(async () => {});
    p.update(3, 'a.jpg');
    p.update(4);
    expect([p.active, p.blocking, p.current, p.name]).toEqual([true, true, 4, 'a.jpg']);
    p.start('Opening', 0);
    expect([p.blocking, p.cancelHandler, p.name, p.current]).toEqual([false, null, '', 0]);
    p.finish();
    expect([p.active, p.label, p.total]).toEqual([false, '', 0]);
  });

  it('cancel runs the handler once, and a failing handler is logged and leaves the run cancelling', async () => {
    const p = useProgressStore();
    p.start('Moving', 3, { blocking: true });
    const handler = vi.fn(async () => {
      throw new Error('gone');
    });
    p.setCancelHandler(handler);
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await Promise.all([p.requestCancel(), p.requestCancel()]);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(log).toHaveBeenCalledWith('[progress] cancel handler failed:', expect.any(Error));
    expect(p.cancelling).toBe(true);
    log.mockRestore();
  });

  it('a host event with a new total restarts the run and its message names the item', () => {
    const p = useProgressStore();
    const restarted = vi.fn();
    p.start('Saving project', 0, { blocking: true });
    p.applyHostProgress({ stage: 'writing', current: 10, total: 40, message: 'pano.jpg' }, 'Writing', restarted);
    p.applyHostProgress({ stage: 'writing', current: 20, total: 40, message: null }, 'Writing', restarted);
    expect(restarted).toHaveBeenCalledTimes(1);
    expect([p.label, p.current, p.total, p.name, p.blocking]).toEqual(['Writing', 20, 40, 'pano.jpg', true]);
  });

  it('scene-ready waiters resolve in order on notify, or each after its own timeout', async () => {
    vi.useFakeTimers();
    const p = useProgressStore();
    const order: number[] = [];
    const a = p.awaitSceneReady(1000).then(() => order.push(1));
    const b = p.awaitSceneReady(1000).then(() => order.push(2));
    p.notifySceneReady();
    await Promise.all([a, b]);
    expect(order).toEqual([1, 2]);

    let late = false;
    const c = p.awaitSceneReady(500).then(() => (late = true));
    await vi.advanceTimersByTimeAsync(499);
    expect(late).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await c;
    expect(late).toBe(true);
  });
});
