// The commands that the top bar (both styles) and the keyboard share. Save, open and the browser
// preview share one busy flag, so a shortcut cannot start a second save while one runs.
import { ref } from 'vue';
import { currentLocale, translate } from '../i18n';
import { useUiStateStore } from '../stores/ui';
import { useSplitViewStore } from '../stores/splitView';
import { useProjectActions } from './project/useProjectActions';
import { currentFilePath, projectDirty, projectScenes, useProject } from './core';
import { getErrorMessage } from './errors';
import { isDesktop } from './platform';
import { hasSlotComponent, shellHooks } from './slots';

const busy = ref(false);
// Bumped after each save or new project, so texts that depend on the current file refresh.
const fileEpoch = ref(0);

type UnsavedAnswer = 'save' | 'discard' | 'cancel';
// While a top-bar command runs, the project core's unsaved-changes question is answered by that
// command's own OK/Cancel prompt (OK discards); at other times (exit, relaunch, update) the
// unsaved-changes dialog asks it.
let commandPrompt: (() => UnsavedAnswer) | null = null;
// Set when the user already agreed to drop unsaved changes before the project selector opened.
let discardAgreed = false;

export function unsavedChangesPrompt(): Promise<UnsavedAnswer> {
  if (commandPrompt) return Promise.resolve(commandPrompt());
  return useUiStateStore().askUnsavedExit();
}

async function withPrompt<T>(prompt: () => UnsavedAnswer, run: () => Promise<T>): Promise<T> {
  commandPrompt = prompt;
  try {
    return await run();
  } finally {
    commandPrompt = null;
  }
}

const confirmPrompt = (key: string) => (): UnsavedAnswer => (window.confirm(translate(key)) ? 'discard' : 'cancel');

/** Opens a project from the project selector, without asking again what the user answered before. */
export function openFromSelector(path: string): Promise<void> {
  const agreed = discardAgreed;
  discardAgreed = false;
  const actions = useProjectActions();
  return withPrompt(agreed ? () => 'discard' : confirmPrompt('topbar.unsavedWarn'), () =>
    actions.openProject(path),
  ).finally(() => fileEpoch.value++);
}

/** Starts a new project after the New question (OK discards unsaved changes). */
export function newProjectAsked(): Promise<void> {
  const actions = useProjectActions();
  return withPrompt(confirmPrompt('topbar.unsavedNewWarn'), () => actions.newProject()).finally(
    () => fileEpoch.value++,
  );
}

const t = translate;

export function useShellCommands() {
  const ui = useUiStateStore();
  const split = useSplitViewStore();
  const project = useProject();
  const actions = useProjectActions();

  function hasScenes(): boolean {
    return projectScenes(project).length > 0;
  }

  function hasCurrentFile(): boolean {
    void fileEpoch.value;
    return currentFilePath() !== null;
  }

  async function runSave(saveAs: boolean): Promise<void> {
    if (busy.value) return;
    busy.value = true;
    try {
      const saved = saveAs ? await actions.saveProjectAs() : await actions.saveProject();
      if (saved) console.info(saveAs ? '[studio] saved as:' : '[studio] saved:', currentFilePath());
    } catch (err) {
      window.alert(`${t('topbar.saveError')}: ${getErrorMessage(err)}`);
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
    if (isDesktop) {
      if (projectDirty(project) && !window.confirm(t('topbar.unsavedWarn'))) return;
      discardAgreed = projectDirty(project);
      ui.projectSelectorOpen = true;
      return;
    }
    busy.value = true;
    try {
      await withPrompt(confirmPrompt('topbar.unsavedWarn'), () => actions.openProject());
    } catch (err) {
      window.alert(`${t('topbar.loadError')}: ${getErrorMessage(err)}`);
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
      window.alert(`${t('topbar.previewServerError')}: ${getErrorMessage(err)}`);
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
