import { defineStore } from 'pinia';
import { computed, ref } from 'vue';

export type SlotId = 'left' | 'right' | 'bottom';
export type PanelId = 'scenes' | 'properties' | 'floorplan' | 'assets';

export interface SlotRecord {
  panels: PanelId[];
  activePanel: PanelId | null;
}

export const SLOT_IDS: readonly SlotId[] = ['left', 'right', 'bottom'];

export const DEFAULT_LAYOUT: Readonly<Record<SlotId, SlotRecord>> = {
  left: { panels: ['scenes'], activePanel: 'scenes' },
  right: { panels: ['properties'], activePanel: 'properties' },
  bottom: { panels: ['floorplan', 'assets'], activePanel: 'floorplan' },
};

export const DEFAULT_SIZES = { leftWidth: 240, rightWidth: 320, bottomHeight: 280 } as const;

export const PANEL_LABEL_KEYS: Readonly<Record<PanelId, string>> = {
  scenes: 'panels.scenes',
  properties: 'panels.properties',
  floorplan: 'panels.floorPlan',
  assets: 'panels.assets',
};

export function panelLabelKey(id: PanelId): string {
  return PANEL_LABEL_KEYS[id];
}

function defaultSlots(): Record<SlotId, SlotRecord> {
  return JSON.parse(JSON.stringify(DEFAULT_LAYOUT)) as Record<SlotId, SlotRecord>;
}

export const useLayoutStore = defineStore('layout', () => {
  const slots = ref<Record<SlotId, SlotRecord>>(defaultSlots());
  const leftWidth = ref<number>(DEFAULT_SIZES.leftWidth);
  const rightWidth = ref<number>(DEFAULT_SIZES.rightWidth);
  const bottomHeight = ref<number>(DEFAULT_SIZES.bottomHeight);

  const leftActive = computed(() => slots.value.left.activePanel);
  const rightActive = computed(() => slots.value.right.activePanel);
  const bottomActive = computed(() => slots.value.bottom.activePanel);

  function findSlot(panel: PanelId): SlotId | null {
    return SLOT_IDS.find((id) => slots.value[id].panels.includes(panel)) ?? null;
  }

  function movePanel(panel: PanelId, target: SlotId): void {
    const from = findSlot(panel);
    if (from === target) return;
    if (from) {
      const slot = slots.value[from];
      slot.panels = slot.panels.filter((p) => p !== panel);
      if (slot.activePanel === panel) slot.activePanel = slot.panels[0] ?? null;
    }
    const dest = slots.value[target];
    if (!dest.panels.includes(panel)) dest.panels.push(panel);
    dest.activePanel = panel;
  }

  function activatePanel(panel: PanelId): void {
    const slot = findSlot(panel);
    if (slot) slots.value[slot].activePanel = panel;
  }

  function isSlotVisible(slot: SlotId): boolean {
    return slots.value[slot].panels.length > 0;
  }

  function setPanelOrder(slot: SlotId, panels: PanelId[]): void {
    slots.value[slot].panels = [...panels];
  }

  function resetLayout(): void {
    slots.value = defaultSlots();
    leftWidth.value = DEFAULT_SIZES.leftWidth;
    rightWidth.value = DEFAULT_SIZES.rightWidth;
    bottomHeight.value = DEFAULT_SIZES.bottomHeight;
  }

  return {
    slots,
    leftWidth,
    rightWidth,
    bottomHeight,
    leftActive,
    rightActive,
    bottomActive,
    findSlot,
    movePanel,
    activatePanel,
    isSlotVisible,
    setPanelOrder,
    resetLayout,
  };
});

/** The narrowest the centre canvas may become when a side pane is widened. */
export const CENTER_MIN_WIDTH = 320;
const SPLITTER_WIDTH = 4;

/**
 * The widest a side pane may be: its own limit, but never so wide that the centre gets narrower
 * than CENTER_MIN_WIDTH next to the other side pane (0 when that one is hidden).
 */
export function maxSideWidth(limit: number, min: number, viewportWidth: number, otherSide: number): number {
  const room = viewportWidth - CENTER_MIN_WIDTH - (otherSide > 0 ? otherSide + SPLITTER_WIDTH : 0) - SPLITTER_WIDTH;
  return Math.max(min, Math.min(limit, room));
}
