import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { describe, expect, it } from 'vitest';
import { i18n } from '../../i18n';
import type { ProjectFile } from '../../project/types';
import { useProjectStore } from '../../stores/project';
import SceneModelsSection from './SceneModelsSection.vue';

// A model placed on the canvas keeps its exact angles; its fields show them as a person types them.
describe('the models section', () => {
  // An opened file may hold a model's id as a number; the fields edit that model all the same.
  it.each([['text', 'm1'], ['a number', 7]])('with an id as %s: shows the stored position short, what is typed while typing, and stores what was typed', async (_kind, id) => {
    const pinia = createPinia();
    setActivePinia(pinia);
    i18n.global.locale.value = 'en';
    const project = useProjectStore();
    project.loadFile({
      version: 1,
      meta: { id: 'p', name: 'P' },
      tour: {
        scenes: [{ id: 's', title: 'S', hotspots: [], models: [{ id, url: 'asset:a_1', position: { hlookat: 12.345678, vlookat: -0.04 } }] }],
        settings: { startScene: 's' },
      },
    } as unknown as ProjectFile);
    const wrapper = mount(SceneModelsSection, { props: { scene: project.getScene('s')! }, global: { plugins: [pinia, i18n] } });
    const field = (axis: string) => wrapper.find<HTMLInputElement>(`[data-model-id="${id}"] [data-field="model-${axis}"]`);
    expect(field('hlookat').element.value).toBe('12.3');
    expect(field('vlookat').element.value).toBe('0');

    await field('hlookat').trigger('focus');
    await field('hlookat').setValue('45.25');
    await wrapper.setProps({ scene: project.getScene('s')! });
    expect(field('hlookat').element.value).toBe('45.25');
    expect(project.getScene('s')!.models![0].position).toEqual({ hlookat: 45.25, vlookat: -0.04 });
    await field('hlookat').setValue('');
    expect(project.getScene('s')!.models![0].position).toEqual({ hlookat: 0, vlookat: -0.04 });
    await field('hlookat').trigger('blur');
    await wrapper.setProps({ scene: project.getScene('s')! });
    expect(field('hlookat').element.value).toBe('0');
  });
});
