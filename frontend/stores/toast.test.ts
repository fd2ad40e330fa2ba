import { afterEach, describe, expect, it, vi } from 'vitest';
import { useToast } from './toast';

describe('toasts', () => {
  afterEach(() => {
    const { toasts } = useToast();
    toasts.splice(0, toasts.length);
    vi.useRealTimers();
  });

  it('timed toasts go after their duration; errors and duration 0 stay until closed', () => {
    vi.useFakeTimers();
    const toast = useToast();
    toast.info('saved');
    const err = toast.error('failed', 100);
    const pinned = toast.show('pinned', 'warning', 0);
    expect(toast.toasts.map((t) => t.type)).toEqual(['info', 'error', 'warning']);
    vi.advanceTimersByTime(4000);
    expect(toast.toasts.map((t) => t.id)).toEqual([err, pinned]);
    toast.dismiss(err);
    toast.dismiss(err);
    expect(toast.toasts.map((t) => t.message)).toEqual(['pinned']);
  });

  it('every caller shares one list with growing ids', () => {
    const a = useToast().success('one');
    const b = useToast().warning('two');
    expect(Number(b.slice('toast-'.length))).toBe(Number(a.slice('toast-'.length)) + 1);
    expect(useToast().toasts).toBe(useToast().toasts);
  });
});
