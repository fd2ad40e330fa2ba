// The project actions the frame's commands call (new, open, save, save as, the unsaved-changes
// question). Errors reach the caller, which shows them.
import { isDesktop } from '../../host/bridge';
import { tr } from '../../project/texts';
import { useAssetStore } from '../../stores/assets';
import { useHistoryStore } from '../../stores/history';
import { useProjectStore } from '../../stores/project';
import { clearCurrentFilePath, openProject, openProjectByPathDesktop, saveProject } from './projectFile';

export interface ProjectActions {
  newProject(): Promise<void>;
  openProject(path?: string): Promise<void>;
  saveProject(): Promise<boolean>;
  saveProjectAs(): Promise<boolean>;
  /** Asks to save unsaved changes; resolves false when the user cancels. */
  confirmDiscardOrSave(): Promise<boolean>;
}

export type UnsavedAnswer = 'save' | 'discard' | 'cancel';

// The frame's unsaved-changes dialog plugs in here; until it does, the platform's simple prompts
// ask the same question.
let askUnsaved: () => Promise<UnsavedAnswer> = async () => {
  if (window.confirm(tr('unsavedExit.message'))) return 'save';
  return window.confirm(tr('topbar.unsavedWarn')) ? 'discard' : 'cancel';
};

export function setUnsavedChangesPrompt(prompt: () => Promise<UnsavedAnswer>): void {
  askUnsaved = prompt;
}

/** The unsaved-changes question: save, discard or cancel. */
export function askUnsavedChanges(): Promise<UnsavedAnswer> {
  return askUnsaved();
}

async function confirmDiscardOrSave(): Promise<boolean> {
  if (!useProjectStore().dirty) return true;
  const answer = await askUnsaved();
  if (answer === 'cancel') return false;
  if (answer === 'discard') return true;
  return (await saveProject(false)).ok;
}

async function newProject(): Promise<void> {
  if (!(await confirmDiscardOrSave())) return;
  useAssetStore().clear();
  useProjectStore().reset();
  clearCurrentFilePath();
  useHistoryStore().reset();
}

async function open(path?: string): Promise<void> {
  if (!(await confirmDiscardOrSave())) return;
  if (path !== undefined && isDesktop) await openProjectByPathDesktop(path);
  else await openProject();
}

export function useProjectActions(): ProjectActions {
  return {
    newProject,
    openProject: open,
    saveProject: async () => (await saveProject(false)).ok,
    saveProjectAs: async () => (await saveProject(true)).ok,
    confirmDiscardOrSave,
  };
}
