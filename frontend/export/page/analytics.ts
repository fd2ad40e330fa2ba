// Stand-in until the analytics step lands: tracks nothing.
import type { PageContext, PageTracker } from './context';

export function setupAnalytics(_ctx: PageContext): PageTracker {
  return () => {};
}
