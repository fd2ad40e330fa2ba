import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { i18n } from '../../../i18n';
import { getPanoEdit } from '../../../project/document';
import { useProjectStore } from '../../../stores/project';
import { useSelectionStore } from '../../../stores/selection';
import PanoEditPanel from './PanoEditPanel.vue';

function setup(mosaics: Record<string, unknown>[]) {
  const pinia = createPinia();
  setActivePinia(pinia);
  i18n.global.locale.value = 'en';
  const project = useProjectStore();
  const scene = project.addScene({});
  for (const m of mosaics) project.addMosaic(scene.id, m as { id: string });
  useSelectionStore().selectScene(scene.id);
  const wrapper = mount(PanoEditPanel, { global: { plugins: [pinia, i18n] } });
  const regions = () => getPanoEdit(project.getScene(scene.id)!.data).mosaics as Record<string, any>[];
  return { wrapper, regions };
}

const base = { kind: 'pixelate', strength: 64, lat: 12.4, lng: -33.6, widthDeg: 10, heightDeg: 10 };

describe('PanoEditPanel', () => {
  it('shows each region rounded; a kind switch keeps the strength; a pick is stored as #rrggbb', async () => {
    const { wrapper, regions } = setup([{ id: 'a', ...base }, { id: 'b', ...base, kind: 'solid', shape: 'polygon', points: [] }]);
    const blocks = wrapper.findAll('[data-testid="mosaic-region"]');
    expect(blocks[0].find('.region-title').text()).toBe('Pixelate · 12°, -34°');
    expect(blocks[1].find('.badge').exists()).toBe(true);
    await blocks[0].find('[data-field="kind"]').setValue('blur');
    expect(regions()[0]).toMatchObject({ kind: 'blur', strength: 64 });
    wrapper.findComponent({ name: 'ColorPickerPopover' }).vm.$emit('update:modelValue', '#AbC');
    expect(regions()[1].color).toBe('#aabbcc');
    await wrapper.find('[data-action="remove-mosaic"]').trigger('click');
    expect(regions().map((r) => r.id)).toEqual(['b']);
  });

  it('levelling sliders write numbers and reset sets both to 0', async () => {
    const { wrapper } = setup([]);
    expect(wrapper.find('[data-testid="mosaic-none"]').exists()).toBe(true);
    await wrapper.find('[data-field="roll"]').setValue('4.5');
    await wrapper.find('[data-field="pitch"]').setValue('-2');
    const project = useProjectStore();
    const pe = () => getPanoEdit(project.scenes[0].data);
    expect(pe()).toMatchObject({ roll: 4.5, pitch: -2 });
    expect(wrapper.text()).toContain('Roll (horizontal rotation) (4.5°)');
    await wrapper.find('[data-action="reset-levelling"]').trigger('click');
    expect(pe()).toMatchObject({ roll: 0, pitch: 0 });
  });
});
