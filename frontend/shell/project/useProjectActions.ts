// The project actions the frame's commands call (new, open, save, save as, recent projects).
// The project core replaces these bodies; the frame only depends on the names.

export interface ProjectActions {
  newProject(): Promise<void>;
  openProject(path?: string): Promise<void>;
  saveProject(): Promise<boolean>;
  saveProjectAs(): Promise<boolean>;
  /** Asks to save unsaved changes; resolves false when the user cancels. */
  confirmDiscardOrSave(): Promise<boolean>;
}

const notReady = (what: string) => () => Promise.reject(new Error(`${what} is not available yet`));

export function useProjectActions(): ProjectActions {
  return {
    newProject: notReady('newProject'),
    openProject: notReady('openProject'),
    saveProject: notReady('saveProject'),
    saveProjectAs: notReady('saveProjectAs'),
    confirmDiscardOrSave: () => Promise.resolve(true),
  };
}
