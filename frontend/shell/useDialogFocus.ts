import { onBeforeUnmount, onMounted, type Ref } from 'vue';

export const FOCUSABLE = [
  'a[href]',
  'button:not(:disabled)',
  'input:not(:disabled)',
  'select:not(:disabled)',
  'textarea:not(:disabled)',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

/**
 * The focus trap of a modal dialog: focus moves into the dialog on mount, Tab and Shift+Tab wrap
 * inside it, Escape closes it, and the focus returns to where it was when the dialog unmounts.
 */
export function useDialogFocus(root: Ref<HTMLElement | null | undefined>, close: () => void): void {
  let previous: Element | null = null;

  function focusables(): HTMLElement[] {
    return root.value ? Array.from(root.value.querySelectorAll<HTMLElement>(FOCUSABLE)) : [];
  }

  function onKey(e: KeyboardEvent): void {
    if (e.key === 'Escape') {
      // The key is the dialog's alone: on the window the editor would also read it as a deselect.
      e.preventDefault();
      e.stopPropagation();
      close();
      return;
    }
    if (e.key !== 'Tab') return;
    const items = focusables();
    if (items.length === 0) {
      e.preventDefault();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    const active = document.activeElement;
    const outside = !root.value || !root.value.contains(active);
    if (e.shiftKey && (active === first || outside)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (active === last || outside)) {
      e.preventDefault();
      first.focus();
    }
  }

  onMounted(() => {
    previous = document.activeElement;
    focusables()[0]?.focus();
    document.addEventListener('keydown', onKey);
  });

  onBeforeUnmount(() => {
    document.removeEventListener('keydown', onKey);
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
  });
}
