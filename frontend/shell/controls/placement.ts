// Where a pop-over opens next to its trigger, kept inside the window.

export const VIEWPORT_MARGIN = 8;
export const ESTIMATED_WIDTH = 220;
export const ESTIMATED_HEIGHT = 260;

export interface RectLike {
  left: number;
  top: number;
  bottom: number;
}

export function placePopover(
  trigger: RectLike,
  size: { width: number; height: number } | undefined,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const width = size?.width || ESTIMATED_WIDTH;
  const height = size?.height || ESTIMATED_HEIGHT;
  let left = Math.min(trigger.left, viewport.width - VIEWPORT_MARGIN - width);
  left = Math.max(VIEWPORT_MARGIN, left);
  let top = trigger.bottom + 4;
  if (top + height > viewport.height - VIEWPORT_MARGIN) {
    const above = trigger.top - height - 4;
    top = above >= VIEWPORT_MARGIN ? above : viewport.height - height - VIEWPORT_MARGIN;
  }
  return { left, top: Math.max(VIEWPORT_MARGIN, top) };
}
