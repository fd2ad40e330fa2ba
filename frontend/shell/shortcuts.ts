// Routing of the editor's global keys: which action a key press means in which situation. Kept
// free of stores so the rules can be read (and tested) as one table.

export type ShortcutAction =
  | 'saveAs'
  | 'save'
  | 'export'
  | 'undo'
  | 'redo'
  | 'newProject'
  | 'openProject'
  | 'copyHotspot'
  | 'pasteHotspot'
  | 'duplicateHotspot'
  | 'deleteHotspot'
  | 'deleteScene'
  | 'reselectScene'
  | 'clearSelection'
  | 'nextScene'
  | 'previousScene';

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export interface ShortcutContext {
  /** The key went to a text field, a select or content-editable element. */
  editable: boolean;
  /** A modal dialog is open, or the key came from inside a dialog. */
  inDialog: boolean;
  /** A hotspot is selected and its record and scene exist. */
  hotspotSelected: boolean;
  /** The selection names a scene (also while one of its hotspots is selected). */
  sceneSelected: boolean;
  /** The selection's type is "scene". */
  selectionIsScene: boolean;
  clipboardHasHotspot: boolean;
  sceneCount: number;
}

export function isEditableElement(target: EventTarget | null): boolean {
  if (!target || !(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

export function isInsideDialog(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('[role="dialog"],[role="alertdialog"],dialog') !== null;
}

/** The action of a key press, or null when the key keeps its default. */
export function routeShortcut(e: KeyLike, ctx: ShortcutContext): ShortcutAction | null {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;

  if (mod) {
    if (key === 's') return e.shiftKey ? 'saveAs' : 'save';
    if (key === 'e') return 'export';
    if (key === 'z') return e.shiftKey ? 'redo' : 'undo';
    if (key === 'y') return 'redo';
  }
  // Everything below edits the selection or moves through scenes: never behind a dialog.
  if (ctx.inDialog) return null;
  if (mod && key === 'n') return 'newProject';
  if (mod && key === 'o') return 'openProject';
  if (ctx.editable) return null;

  if (mod && key === 'c' && ctx.hotspotSelected) return 'copyHotspot';
  if (mod && key === 'v' && ctx.clipboardHasHotspot && ctx.sceneSelected) return 'pasteHotspot';
  if (mod && key === 'd' && ctx.hotspotSelected) return 'duplicateHotspot';
  if (key === 'Delete' || key === 'Backspace') {
    if (ctx.hotspotSelected) return 'deleteHotspot';
    if (ctx.selectionIsScene && ctx.sceneSelected) return 'deleteScene';
    return null;
  }
  if (key === 'Escape') return ctx.sceneSelected ? 'reselectScene' : 'clearSelection';
  if (key === 'Tab' && ctx.sceneCount > 0) return e.shiftKey ? 'previousScene' : 'nextScene';
  return null;
}

/** The scene a Tab step lands on, wrapping at both ends; from the first scene when none is selected. */
export function stepScene(ids: readonly string[], selected: string | null, backwards: boolean): string | null {
  if (ids.length === 0) return null;
  const at = selected ? ids.indexOf(selected) : -1;
  if (at < 0) return ids[0];
  const next = (at + (backwards ? -1 : 1) + ids.length) % ids.length;
  return ids[next];
}
