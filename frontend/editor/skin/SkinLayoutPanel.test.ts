import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { i18n } from '../../i18n';
import { useProjectStore } from '../../stores/project';
import SkinLayoutPanel from './SkinLayoutPanel.vue';

async function setup(layout: Record<string, unknown> = {}, skin: Record<string, unknown> = {}) {
  const pinia = createPinia();
  setActivePinia(pinia);
  i18n.global.locale.value = 'en';
  const project = useProjectStore();
  project.updateSkinLayout(layout);
  project.updateSkin(skin);
  const wrapper = mount(SkinLayoutPanel, { global: { plugins: [pinia, i18n] } });
  await flushPromises();
  return { wrapper, project };
}

const active = (w: Awaited<ReturnType<typeof setup>>['wrapper'], card: string) =>
  w.find(`[data-testid=card-${card}] .cell.active`).attributes('data-pos');

describe('SkinLayoutPanel', () => {
  it('a new project shows every default and leaves the record empty', async () => {
    const { wrapper, project } = await setup();
    expect([active(wrapper, 'controlBar'), active(wrapper, 'compass'), active(wrapper, 'floorPlan')]).toEqual(['bottom-right', 'top-right', 'bottom-right']);
    expect((wrapper.find('[data-testid=floor-width]').element as HTMLInputElement).value).toBe('240');
    expect((wrapper.find('[data-testid=floor-height]').element as HTMLInputElement).value).toBe('200');
    const ticked = wrapper.findAll('[data-button]').map((b) => [b.attributes('data-button'), (b.element as HTMLInputElement).checked]);
    expect(ticked.filter(([, on]) => on).length).toBe(9);
    expect(ticked.find(([k]) => k === 'uiToggle')![1]).toBe(false);
    expect((wrapper.find('[data-testid=card-sceneMenu] header input').element as HTMLInputElement).checked).toBe(false);
    expect(project.skinLayout).toEqual({});
  });

  it('each control writes its own sub-record and keeps the rest', async () => {
    const { wrapper, project } = await setup({ compass: { corner: 'bottom-left' }, controlBar: { visibleButtons: { vr: false } } });
    expect(active(wrapper, 'compass')).toBe('bottom-left');
    await wrapper.find('[data-testid=card-compass] [data-pos=top]').trigger('click');
    expect(project.skinLayout.compass).toEqual({ corner: 'bottom-left', position: 'top' });

    await wrapper.find('[data-testid=card-sceneMenu] header input').setValue(true);
    expect(project.skinLayout.sceneMenu).toEqual({ visible: true });
    expect(project.skinLayout).not.toHaveProperty('floorPlan');

    await wrapper.find('[data-testid=floor-width]').setValue('300');
    expect(project.skinLayout.floorPlan).toEqual({ width: 300, height: 200 });

    await wrapper.find('[data-button=zoom]').setValue(false);
    await wrapper.find('[data-button=uiToggle]').setValue(true);
    expect(project.skinLayout.controlBar).toEqual({ visibleButtons: { vr: false, zoom: false, uiToggle: true } });
  });

  it('the shape section hides border and radius for cut shapes and shows the custom font field for an unknown family', async () => {
    const { wrapper, project } = await setup({}, { fontFamily: '"Comic Neue"' });
    expect((wrapper.find('[data-testid=font-select]').element as HTMLSelectElement).value).toBe('__custom__');
    expect((wrapper.find('[data-testid=font-custom]').element as HTMLInputElement).value).toBe('"Comic Neue"');
    expect(wrapper.find('[data-testid=installed-fonts]').exists()).toBe(false);

    await wrapper.find('[data-shape=angular]').trigger('click');
    expect(project.skin).toMatchObject({ shapeStyle: 'angular', radius: '0px', backdropBlur: 'blur(6px)', border: 'none', shadow: 'none' });
    expect(wrapper.find('[data-testid=border-width]').exists()).toBe(false);
    expect(wrapper.find('[data-testid=radius]').exists()).toBe(false);

    await wrapper.find('[data-shape=doubleline]').trigger('click');
    expect((wrapper.find('[data-testid=border-width]').element as HTMLInputElement).value).toBe('1');
    expect(wrapper.find('[data-testid=border-opacity]').element.parentElement!.textContent).toContain('60%');

    await wrapper.find('[data-testid=blur]').setValue('0');
    expect(project.skin.backdropBlur).toBe('none');
    expect((wrapper.find('[data-testid=blur]').element as HTMLInputElement).value).toBe('0');
  });
});
