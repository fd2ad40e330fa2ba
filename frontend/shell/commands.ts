// The commands that the top bar (both styles) and the keyboard share. Save, open and the browser
// preview share one busy flag, so a shortcut cannot start a second save while one runs.
import { ref } from 'vue';
import { errorMessage } from '../host/bridge';
import { currentLocale, translate } from '../i18n';
import { useProjectStore } from '../stores/project';
import { useUiStateStore } from '../stores/ui';
import { useSplitViewStore } from '../stores/splitView';
import { getCurrentFilePath, ProjectOpenError } from './project/projectFile';
import { useProjectActions } from './project/useProjectActions';
import { isDesktop } from './platform';
import { hasSlotComponent, shellHooks } from './slots';

const busy = ref(false);
// Bumped after each save or new project, so texts that depend on the current file refresh.
const fileEpoch = ref(0);

const t = translate;

/** Opens a project from the project selector; the unsaved-changes question came before it opened. */
export function openFromSelector(path: string): Promise<void> {
  return useProjectActions()
    .openProject(path)
    .finally(() => fileEpoch.value++);
}

/** Starts a new project after the New question (OK drops unsaved changes); false when refused. */
export async function newProjectAsked(): Promise<boolean> {
  if (useProjectStore().dirty && !window.confirm(translate('topbar.unsavedNewWarn'))) return false;
  try {
    await useProjectActions().newProject();
  } finally {
    fileEpoch.value++;
  }
  return true;
}

export function useShellCommands() {
  const ui = useUiStateStore();
  const split = useSplitViewStore();
  const project = useProjectStore();
  const actions = useProjectActions();

  function hasScenes(): boolean {
    return project.scenes.length > 0;
  }

  function hasCurrentFile(): boolean {
    void fileEpoch.value;
    return getCurrentFilePath() !== null;
  }

  async function runSave(saveAs: boolean): Promise<void> {
    if (busy.value) return;
    busy.value = true;
    try {
      const saved = saveAs ? await actions.saveProjectAs() : await actions.saveProject();
      if (saved) console.info(saveAs ? '[studio] saved as:' : '[studio] saved:', getCurrentFilePath());
    } catch (err) {
      window.alert(`${t('topbar.saveError')}: ${errorMessage(err)}`);
    } finally {
      busy.value = false;
      fileEpoch.value++;
    }
  }

  async function onNew(): Promise<void> {
    if (busy.value) return;
    await newProjectAsked();
    fileEpoch.value++;
  }

  async function onOpen(): Promise<void> {
    if (busy.value) return;
    if (project.dirty && !window.confirm(t('topbar.unsavedWarn'))) return;
    if (isDesktop) {
      ui.projectSelectorOpen = true;
      return;
    }
    busy.value = true;
    try {
      await actions.openProject();
    } catch (err) {
      window.alert(err instanceof ProjectOpenError ? err.message : `${t('topbar.loadError')}: ${errorMessage(err)}`);
    } finally {
      busy.value = false;
      fileEpoch.value++;
    }
  }

  function onExport(): void {
    if (!hasScenes()) {
      window.alert(t('topbar.noScenesExport'));
      return;
    }
    ui.exportDialogOpen = true;
  }

  async function onPreviewInBrowser(): Promise<void> {
    const run = shellHooks.previewInBrowser;
    if (!run) return;
    if (!hasScenes()) {
      window.alert(t('topbar.noScenesPreview'));
      return;
    }
    busy.value = true;
    try {
      await run(currentLocale() === 'en' ? 'en' : 'ja');
    } catch (err) {
      window.alert(`${t('topbar.previewServerError')}: ${errorMessage(err)}`);
    } finally {
      busy.value = false;
    }
  }

  function onSplitSingle(): void {
    split.enabled = false;
  }
  function onSplitHorizontal(): void {
    split.enabled = true;
    split.setDirection('horizontal');
  }
  function onSplitVertical(): void {
    split.enabled = true;
    split.setDirection('vertical');
  }

  return {
    busy,
    hasScenes,
    hasCurrentFile,
    runSave,
    onSave: () => runSave(false),
    onSaveAs: () => runSave(true),
    onNew,
    onOpen,
    onExport,
    onPreviewInBrowser,
    onSplitSingle,
    onSplitHorizontal,
    onSplitVertical,
    canExport: () => hasSlotComponent('ExportDialog'),
    canPreviewInBrowser: () => isDesktop && shellHooks.previewInBrowser !== undefined,
  };
}
