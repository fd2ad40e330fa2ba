// Stand-in until the guided-tour step lands: no caption, no player.
import type { PageContext } from './context';

export function setupGuidedTours(_ctx: PageContext): { maybeStartGuidedTour(): void } {
  return { maybeStartGuidedTour() {} };
}
