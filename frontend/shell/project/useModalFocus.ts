// Modal behaviour of the project dialogs: focus moves in on mount, Tab stays inside, Escape
// closes, focus goes back on unmount.
import { onBeforeUnmount, onMounted, type Ref } from 'vue';

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select, textarea, [tabindex]:not([tabindex="-1"])';

export function useModalFocus(dialog: Ref<HTMLElement | null>, close: () => void): void {
  let previous: Element | null = null;
  const onKey = (e: KeyboardEvent) => {
    const el = dialog.value;
    if (!el) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
      return;
    }
    if (e.key !== 'Tab') return;
    const items = [...el.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (items.length === 0) return;
    const first = items[0];
    const last = items[items.length - 1];
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };
  onMounted(() => {
    previous = document.activeElement;
    dialog.value?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    document.addEventListener('keydown', onKey, true);
  });
  onBeforeUnmount(() => {
    document.removeEventListener('keydown', onKey, true);
    if (previous instanceof HTMLElement) previous.focus();
  });
}
