import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { CENTER_MIN_WIDTH, DEFAULT_LAYOUT, maxSideWidth, useLayoutStore } from './layout';

describe('layout store', () => {
  beforeEach(() => setActivePinia(createPinia()));

  it('moving the only panel of a slot empties it and activates the panel in its new slot', () => {
    const layout = useLayoutStore();
    layout.movePanel('properties', 'bottom');
    expect(layout.isSlotVisible('right')).toBe(false);
    expect(layout.slots.right.activePanel).toBeNull();
    expect(layout.slots.bottom.panels).toEqual(['floorplan', 'assets', 'properties']);
    expect(layout.bottomActive).toBe('properties');
  });

  it('moving the active panel out hands activity to the first remaining one', () => {
    const layout = useLayoutStore();
    layout.movePanel('floorplan', 'left');
    expect(layout.slots.bottom).toEqual({ panels: ['assets'], activePanel: 'assets' });
    expect(layout.findSlot('floorplan')).toBe('left');
  });

  it('moving a panel to its own slot changes nothing, not even the active panel', () => {
    const layout = useLayoutStore();
    layout.activatePanel('assets');
    layout.movePanel('floorplan', 'bottom');
    expect(layout.slots.bottom).toEqual({ panels: ['floorplan', 'assets'], activePanel: 'assets' });
  });

  it('reset restores the default slots and sizes without sharing state with the defaults', () => {
    const layout = useLayoutStore();
    layout.movePanel('scenes', 'right');
    layout.setPanelOrder('right', ['scenes', 'properties']);
    layout.leftWidth = 500;
    layout.resetLayout();
    expect(layout.slots).toEqual(DEFAULT_LAYOUT);
    expect([layout.leftWidth, layout.rightWidth, layout.bottomHeight]).toEqual([240, 320, 280]);
    layout.movePanel('scenes', 'bottom');
    expect(DEFAULT_LAYOUT.left.panels).toEqual(['scenes']);
  });

  it.each([
    // limit, min, viewport, other side, expected
    [600, 160, 1920, 320, 600],
    [600, 160, 1100, 320, 1100 - CENTER_MIN_WIDTH - 324 - 4],
    [600, 160, 1280, 0, 600],
    [600, 160, 600, 320, 160],
  ])('a side pane leaves the centre its minimum (limit %i, viewport %i)', (limit, min, vw, other, expected) => {
    expect(maxSideWidth(limit, min, vw, other)).toBe(expected);
  });
});
