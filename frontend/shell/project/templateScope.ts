// Which scenes the templates dialog saves. "Current scene only" needs a selected scene; without one
// the dialog shows and saves every scene, so what is shown is what is saved.
export type TemplateScope = 'current' | 'all';

/** The scope the dialog shows as chosen, given the user's last choice. */
export function shownScope(wanted: TemplateScope, hasCurrentScene: boolean): TemplateScope {
  return hasCurrentScene ? wanted : 'all';
}

/** The scenes a save in the shown scope stores. */
export function scenesToSave<T>(wanted: TemplateScope, current: T | null, all: readonly T[]): T[] {
  return shownScope(wanted, current !== null) === 'current' && current !== null ? [current] : [...all];
}
