import { defineStore } from 'pinia';
import { computed, ref } from 'vue';

export type FloorPlanEditMode = 'none' | 'heading' | 'position';
export type UnsavedAnswer = 'save' | 'discard' | 'cancel';

export const useUiStateStore = defineStore('ui', () => {
  const floorPlanEditMode = ref<FloorPlanEditMode>('none');
  const headingEditMode = computed({
    get: () => floorPlanEditMode.value === 'heading',
    set: (on: boolean) => {
      floorPlanEditMode.value = on ? 'heading' : 'none';
    },
  });
  const positionEditMode = computed({
    get: () => floorPlanEditMode.value === 'position',
    set: (on: boolean) => {
      floorPlanEditMode.value = on ? 'position' : 'none';
    },
  });
  const floorPlanZoom = ref(1);
  const floorPlanPanX = ref(0);
  const floorPlanPanY = ref(0);
  const sceneFolderCollapsed = ref<Record<string, boolean>>({});

  const skinLayoutPreviewOpen = ref(false);
  const mobileLayoutPreviewOpen = ref(false);
  const exportDialogOpen = ref(false);
  const templatesDialogOpen = ref(false);
  const csvImportDialogOpen = ref(false);
  const guidedToursDialogOpen = ref(false);
  const snapshotsDialogOpen = ref(false);
  const hotspotBulkDialogOpen = ref(false);
  const settingsDialogOpen = ref(false);
  const projectSelectorOpen = ref(false);
  const unsavedExitDialogOpen = ref(false);
  const blockGlobalDrop = ref(false);

  // A newer question replaces an older one. The older is answered "cancel", so whoever asked it
  // (a dialog waiting with its buttons disabled, say) lets go instead of waiting for ever.
  let pendingUnsaved: ((answer: UnsavedAnswer) => void) | null = null;

  function askUnsavedExit(): Promise<UnsavedAnswer> {
    const older = pendingUnsaved;
    pendingUnsaved = null;
    older?.('cancel');
    return new Promise((resolve) => {
      pendingUnsaved = resolve;
      unsavedExitDialogOpen.value = true;
    });
  }

  function resolveUnsavedExit(answer: UnsavedAnswer): void {
    unsavedExitDialogOpen.value = false;
    const resolve = pendingUnsaved;
    pendingUnsaved = null;
    resolve?.(answer);
  }

  /** True while any modal dialog of the editor is open (editing shortcuts stand still then). */
  const anyModalOpen = computed(
    () =>
      exportDialogOpen.value ||
      templatesDialogOpen.value ||
      csvImportDialogOpen.value ||
      guidedToursDialogOpen.value ||
      snapshotsDialogOpen.value ||
      hotspotBulkDialogOpen.value ||
      settingsDialogOpen.value ||
      projectSelectorOpen.value ||
      unsavedExitDialogOpen.value ||
      skinLayoutPreviewOpen.value ||
      mobileLayoutPreviewOpen.value,
  );

  return {
    floorPlanEditMode,
    headingEditMode,
    positionEditMode,
    floorPlanZoom,
    floorPlanPanX,
    floorPlanPanY,
    sceneFolderCollapsed,
    skinLayoutPreviewOpen,
    mobileLayoutPreviewOpen,
    exportDialogOpen,
    templatesDialogOpen,
    csvImportDialogOpen,
    guidedToursDialogOpen,
    snapshotsDialogOpen,
    hotspotBulkDialogOpen,
    settingsDialogOpen,
    projectSelectorOpen,
    unsavedExitDialogOpen,
    blockGlobalDrop,
    anyModalOpen,
    askUnsavedExit,
    resolveUnsavedExit,
  };
});
