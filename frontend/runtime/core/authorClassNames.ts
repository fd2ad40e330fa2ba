// The class names a project may put on its hotspots' elements: its own, never one our sheets style.
// A project can come from anyone, and a name of ours borrows that rule (the image viewer's fixed box
// over the whole page among them) on the exported page and on the editor's canvas alike.

/** Our namespaces: the runtime's, the exported page's, and the runtime's card and image viewer. */
const OWN_PREFIXES = ['skyweavejs-', 'tl360-', 'tl-', 'infocard-', 'lightbox-'];

/**
 * Our names outside those namespaces that a rule reaching a hotspot styles: the runtime's states,
 * the editor's shared controls and dialog frame (`styles/global.css`), and the editor's unscoped or
 * `:deep` rules. `styleClasses.test.ts` reads every sheet and fails on a name missing here.
 */
const OWN_NAMES = new Set([
  'active', 'bottom-sheet', 'expanded', 'collapsed', 'done',
  'btn', 'btn-primary', 'btn-icon', 'btn-sm', 'btn-ghost', 'btn-danger',
  'input', 'select', 'textarea', 'field', 'field-label', 'scrollable', 'divider', 'inspector', 'mt',
  'hint-note', 'hint-text', 'section-header', 'chevron', 'step-indicator', 'step-dot',
  'dialog-backdrop', 'dialog-box', 'dialog-header', 'dialog-footer', 'dialog-title', 'dialog-body', 'dialog-close',
  'menu-catcher', 'menu-enter-active', 'menu-leave-active', 'menu-enter-from', 'menu-leave-to',
  'prosemirror', 'tt-code', 'column-resize-handle', 'scene-ghost',
]);

/** Whether `name` is none of ours. Case aside: a page in quirks mode matches class names so. */
function isAuthorClassName(name: string): boolean {
  const lower = name.toLowerCase();
  return !OWN_NAMES.has(lower) && !OWN_PREFIXES.some((prefix) => lower.startsWith(prefix));
}

/** The names of a hotspot's `className` that its element may carry, in their order. */
export function authorClassNames(className: unknown): string[] {
  if (!className) return [];
  return String(className).split(/\s+/).filter((name) => name !== '' && isAuthorClassName(name));
}
