// The rich-text editor's schema (the TipTap extensions and their settings) and its font-size rules.
import { Extension, type Editor, type Extensions } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { UndoRedo } from '@tiptap/extensions';
import { Color, TextStyle } from '@tiptap/extension-text-style';
import { Image } from '@tiptap/extension-image';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { TaskItem, TaskList } from '@tiptap/extension-list';

export const DEFAULT_FONT_SIZE = 13;
export const MIN_FONT_SIZE = 6;
export const MAX_FONT_SIZE = 96;
export const FONT_SIZE_PRESETS: readonly number[] = [8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32, 36, 48, 60, 72];
export const IMAGE_FILE_ACCEPT = 'image/jpeg,image/png,image/webp,image/gif,image/bmp';

/** The size a value read as a whole number sets: null removes the size, else 6 to 96. */
export function fontSizeTarget(n: number): number | null {
  if (!Number.isFinite(n) || n <= 0) return null;
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, Math.round(n)));
}

const readsAsInteger = (text: string) => /^\s*[-+]?\d+\s*$/.test(text);

/** The size to apply while the user is still typing: only an integer already within 6 to 96. */
export function liveFontSize(text: string): number | null {
  if (!readsAsInteger(text)) return null;
  const n = Number(text);
  return n >= MIN_FONT_SIZE && n <= MAX_FONT_SIZE ? n : null;
}

/** What committing the size field does: nothing, remove the size, or set a size. */
export function committedFontSize(text: string): { size: number | null } | null {
  if (text.trim() === '' || !readsAsInteger(text)) return null;
  return { size: fontSizeTarget(Number(text)) };
}

/** A stored `font-size` read as its leading integer ("15px" → 15), or null. */
export function leadingInteger(value: unknown): number | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const n = parseInt(String(value), 10);
  return Number.isFinite(n) ? n : null;
}

/** What the number field and the preset select show for a pending text and the current size. */
export function shownFontSize(pending: string, current: number | null): { field: string; preset: string } {
  const field = pending !== '' ? pending : String(current ?? DEFAULT_FONT_SIZE);
  const n = Number(field);
  return { field, preset: FONT_SIZE_PRESETS.includes(n) ? String(n) : '' };
}

/** `fontSize` as an attribute of the text-style mark, kept as the inline `font-size` style. */
export const FontSize = Extension.create({
  name: 'fontSize',
  addGlobalAttributes() {
    return [
      {
        types: ['textStyle'],
        attributes: {
          fontSize: {
            default: null,
            parseHTML: (element: HTMLElement) => element.style.fontSize.replace(/['"]+/g, '') || null,
            renderHTML: (attributes: Record<string, unknown>) =>
              attributes.fontSize ? { style: `font-size: ${String(attributes.fontSize)}` } : {},
          },
        },
      },
    ];
  },
});

/** The editor's size at the selection, or of the marks stored for the next typed text. */
export function currentFontSize(editor: Editor): number | null {
  return leadingInteger(editor.getAttributes('textStyle').fontSize);
}

/** Sets (null: removes) the size on the selection, or for the text typed next. */
export function applyFontSize(editor: Editor, size: number | null, focus: boolean): void {
  const chain = focus ? editor.chain().focus() : editor.chain();
  if (size === null) chain.setMark('textStyle', { fontSize: null }).removeEmptyTextStyle().run();
  else chain.setMark('textStyle', { fontSize: `${size}px` }).run();
}

/** The editor's own undo and redo, with no keys: Ctrl+Z belongs to the project's history. */
const ToolbarUndoRedo = UndoRedo.extend({
  addKeyboardShortcuts() {
    return {};
  },
});

/**
 * Block images whose stored `src` (an "asset:" reference for an embedded file) is shown through
 * `resolve`, so the emitted HTML keeps the reference while the editor displays the file.
 */
function resolvingImage(resolve: (src: string) => string) {
  return Image.extend({
    addNodeView() {
      return ({ node }) => {
        const img = document.createElement('img');
        const paint = (attrs: Record<string, unknown>) => {
          img.src = resolve(String(attrs.src ?? ''));
          if (attrs.alt) img.alt = String(attrs.alt);
          else img.removeAttribute('alt');
          if (attrs.title) img.title = String(attrs.title);
          else img.removeAttribute('title');
        };
        paint(node.attrs);
        return {
          dom: img,
          update: (next) => {
            if (next.type !== node.type) return false;
            paint(next.attrs);
            return true;
          },
        };
      };
    },
  }).configure({ inline: false, allowBase64: true });
}

export function richTextExtensions(resolveImage: (src: string) => string = (s) => s): Extensions {
  return [
    StarterKit.configure({
      codeBlock: { HTMLAttributes: { class: 'tt-code' } },
      link: {
        openOnClick: false,
        autolink: true,
        linkOnPaste: true,
        HTMLAttributes: { rel: 'noopener noreferrer', target: '_blank' },
      },
      undoRedo: false,
    }),
    ToolbarUndoRedo,
    TextStyle,
    FontSize,
    Color,
    resolvingImage(resolveImage),
    Table.configure({ resizable: true }),
    TableRow,
    TableHeader,
    TableCell,
    TaskList,
    TaskItem.configure({ nested: true }),
  ];
}
