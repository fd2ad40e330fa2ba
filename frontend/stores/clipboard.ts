// One copied hotspot, pasted into the current scene 5 degrees further round.
import { defineStore } from 'pinia';
import { computed, shallowRef } from 'vue';
import { jsonCopy } from '../project/document';
import { newPlacedHotspotId } from '../project/ids';
import type { Hotspot } from '../project/types';
import { useHistoryStore } from './history';
import { useProjectStore } from './project';
import { useSelectionStore } from './selection';

export const PASTE_OFFSET_DEG = 5;

export const useClipboardStore = defineStore('clipboard', () => {
  const hotspot = shallowRef<Hotspot | null>(null);
  const hasHotspot = computed(() => hotspot.value !== null);

  function copyHotspot(h: Hotspot): void {
    hotspot.value = jsonCopy(h);
  }

  function pasteHotspotInto(sceneId: string): void {
    const stored = hotspot.value;
    if (!stored) return;
    const copy = jsonCopy(stored);
    copy.id = newPlacedHotspotId();
    copy.position = { hlookat: (stored.position?.hlookat ?? 0) + PASTE_OFFSET_DEG, vlookat: stored.position?.vlookat ?? 0 };
    useHistoryStore().flush();
    useProjectStore().addHotspot(sceneId, copy);
    useSelectionStore().selectHotspot(copy.id);
  }

  function clear(): void {
    hotspot.value = null;
  }

  return { hotspot, hasHotspot, copyHotspot, pasteHotspotInto, clear };
});
