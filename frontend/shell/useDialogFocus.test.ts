import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import { mount } from '@vue/test-utils';
import { useDialogFocus } from './useDialogFocus';

describe('useDialogFocus', () => {
  const listeners: ((e: KeyboardEvent) => void)[] = [];
  afterEach(() => {
    for (const l of listeners.splice(0)) window.removeEventListener('keydown', l);
    document.body.innerHTML = '';
  });

  it('closes on Escape without handing the key on to the window (where the editor reads it as a deselect)', () => {
    const close = vi.fn();
    const Dialog = defineComponent({
      setup() {
        const box = ref<HTMLElement | null>(null);
        useDialogFocus(box, close);
        return () => h('div', { ref: box, role: 'dialog' }, [h('button', 'OK')]);
      },
    });
    const wrapper = mount(Dialog, { attachTo: document.body });
    const behind = vi.fn();
    listeners.push(behind);
    window.addEventListener('keydown', behind);
    // Focus may have left the dialog (a drag, a click on its backdrop): the key comes from the body.
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(close).toHaveBeenCalledTimes(1);
    expect(behind).not.toHaveBeenCalled();
    // Other keys still reach the window's shortcuts.
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
    expect(behind).toHaveBeenCalledTimes(1);
    wrapper.unmount();
  });
});
