import { defineStore } from 'pinia';
import { ref, watch } from 'vue';
import { useSelectionStore } from './selection';

export type PaneId = 'A' | 'B';
export type SplitDirection = 'horizontal' | 'vertical';

export const useSplitViewStore = defineStore('splitView', () => {
  const selection = useSelectionStore();
  const enabled = ref(false);
  const direction = ref<SplitDirection>('horizontal');
  const panes: readonly PaneId[] = ['A', 'B'];
  const activePane = ref<PaneId>('A');
  const paneSceneIds = ref<Record<PaneId, string | null>>({ A: null, B: null });

  // The active pane remembers whatever scene the selection moves to.
  watch(
    () => selection.sceneId,
    (id) => {
      paneSceneIds.value = { ...paneSceneIds.value, [activePane.value]: id ?? null };
    },
    { immediate: true, flush: 'sync' },
  );

  function toggle(): void {
    enabled.value = !enabled.value;
  }

  function setDirection(next: SplitDirection): void {
    direction.value = next;
  }

  function setActivePane(pane: PaneId): void {
    if (activePane.value === pane) return;
    activePane.value = pane;
    const remembered = paneSceneIds.value[pane];
    if (remembered) selection.selectScene(remembered);
    else selection.clear();
  }

  return { enabled, direction, panes, activePane, paneSceneIds, toggle, setDirection, setActivePane };
});
