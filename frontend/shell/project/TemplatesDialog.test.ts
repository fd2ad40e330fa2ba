import { flushPromises, mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { i18n } from '../../i18n';
import { useProjectStore } from '../../stores/project';
import { useSelectionStore } from '../../stores/selection';
import { STORE_KEY, type TourTemplate } from '../../stores/templates';
import TemplatesDialog from './TemplatesDialog.vue';

// The first load transforms the dialog and everything it imports; give it room on a busy machine.
beforeAll(async () => {
  await import('./TemplatesDialog.vue');
}, 60000);

afterEach(() => {
  localStorage.clear();
  document.body.innerHTML = '';
});

async function mountWithScenes(selected: boolean) {
  const pinia = createPinia();
  setActivePinia(pinia);
  i18n.global.locale.value = 'en';
  const project = useProjectStore();
  const lobby = project.addScene({ title: 'Lobby' });
  project.addScene({ title: 'Terrace' });
  const selection = useSelectionStore();
  if (selected) selection.selectScene(lobby.id);
  const wrapper = mount(TemplatesDialog, { global: { plugins: [pinia, i18n] }, attachTo: document.body });
  await flushPromises();
  return { wrapper, selection };
}

const radio = (w: ReturnType<typeof mount>, value: string) => w.find<HTMLInputElement>(`input[type=radio][value=${value}]`);
const stored = () => JSON.parse(localStorage.getItem(STORE_KEY) ?? '[]') as TourTemplate[];

describe('the templates dialog saves the scope it shows', () => {
  it.each([
    // selected, clicked, then cleared, shown, saved titles
    [false, null, false, 'all', ['Lobby', 'Terrace']],
    [true, null, false, 'current', ['Lobby']],
    [true, 'all', false, 'all', ['Lobby', 'Terrace']],
    [true, 'current', true, 'all', ['Lobby', 'Terrace']],
  ] as const)('selected %s, chose %s, selection cleared %s: shows %s', async (selected, clicked, cleared, shown, saved) => {
    const { wrapper, selection } = await mountWithScenes(selected);
    if (clicked) await radio(wrapper, clicked).setValue(true);
    if (cleared) selection.clear();
    await flushPromises();
    expect(radio(wrapper, shown).element.checked).toBe(true);
    expect(radio(wrapper, 'current').element.disabled).toBe(!selected || cleared);
    await wrapper.find('input[type=text]').setValue('Set');
    await wrapper.findAll('button').find((b) => b.text() === 'Save')!.trigger('click');
    await flushPromises();
    expect(stored()[0].scenes.map((s) => s.title)).toEqual(saved);
    wrapper.unmount();
  });
});
