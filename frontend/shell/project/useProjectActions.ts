// The project actions the frame's commands call (new, open, save, save as, the unsaved-changes
// question). Errors reach the caller, which shows them.
import { isDesktop } from '../../host/bridge';
import { useAssetStore } from '../../stores/assets';
import { useHistoryStore } from '../../stores/history';
import { useProjectStore } from '../../stores/project';
import { useUiStateStore } from '../../stores/ui';
import { clearCurrentFilePath, openProject, openProjectByPathDesktop, saveProject } from './projectFile';

export interface ProjectActions {
  newProject(): Promise<void>;
  openProject(path?: string): Promise<void>;
  saveProject(): Promise<boolean>;
  saveProjectAs(): Promise<boolean>;
  /** Asks to save unsaved changes; resolves false when the user cancels. */
  confirmDiscardOrSave(): Promise<boolean>;
}

async function confirmDiscardOrSave(): Promise<boolean> {
  if (!useProjectStore().dirty) return true;
  const answer = await useUiStateStore().askUnsavedExit();
  if (answer === 'cancel') return false;
  if (answer === 'discard') return true;
  return (await saveProject(false)).ok;
}

// New and Open replace the project without asking: the frame's commands ask about unsaved
// changes before they call these.
async function newProject(): Promise<void> {
  useAssetStore().clear();
  useProjectStore().reset();
  clearCurrentFilePath();
  useHistoryStore().reset();
}

async function open(path?: string): Promise<void> {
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
