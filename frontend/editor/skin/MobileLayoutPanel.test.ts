import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { i18n } from '../../i18n';
import { useProjectStore } from '../../stores/project';
import MobileLayoutPanel from './MobileLayoutPanel.vue';

async function setup(orientation: 'portrait' | 'landscape', record?: Record<string, unknown>) {
  const pinia = createPinia();
  setActivePinia(pinia);
  i18n.global.locale.value = 'en';
  const project = useProjectStore();
  if (record) project.mobileSkinLayout = record as never;
  else project.initMobileSkinLayout();
  const wrapper = mount(MobileLayoutPanel, { props: { orientation }, global: { plugins: [pinia, i18n] } });
  await flushPromises();
  return { wrapper, project };
}

const checked = (w: Awaited<ReturnType<typeof setup>>['wrapper'], sel: string) => (w.find(sel).element as HTMLInputElement).checked;

describe('MobileLayoutPanel', () => {
  it('shows every default of an empty layout and writes only what is touched', async () => {
    const { wrapper, project } = await setup('portrait');
    expect(wrapper.find('[data-testid=same-as-portrait]').exists()).toBe(false);
    expect(wrapper.find('[data-testid=m-card-controlBar] .cell.active').attributes('data-pos')).toBe('bottom-right');
    const buttons = wrapper.findAll('[data-button]').map((b) => [b.attributes('data-button'), (b.element as HTMLInputElement).checked]);
    expect(buttons.filter(([, on]) => !on).map(([k]) => k)).toEqual(['layoutToggle', 'uiToggle']);
    expect(checked(wrapper, '[data-testid=m-card-floorPlan] [data-role=show]')).toBe(true);
    expect(checked(wrapper, '[data-testid=m-card-sceneMenu] [data-role=show]')).toBe(false);
    expect(wrapper.find('[data-testid=m-card-floorPlan] .cell.active').attributes('data-pos')).toBe('bottom-right');
    expect(wrapper.find('[data-testid=m-card-sceneMenu] .cell.active').attributes('data-pos')).toBe('bottom-left');
    expect(wrapper.find('[data-testid=m-card-compass] .active').attributes('data-corner')).toBe('top-right');

    await wrapper.find('[data-testid=m-card-sceneMenu] [data-role=show]').setValue(true);
    expect(project.mobileSkinLayout).toEqual({ portrait: { sceneMenu: { visible: true } }, landscape: {}, landscapeSameAsPortrait: false });
  });

  it('patches keep the sub-record, the pane and the buttons already set', async () => {
    const { wrapper, project } = await setup('portrait', {
      portrait: { floorPlan: { visible: false, displayMode: 'pane', pane: { edge: 'left', occupancy: 0.5 } }, controlBar: { position: 'top', visibleButtons: { vr: false } }, compass: { corner: 'bottom-left' } },
      landscape: {},
      landscapeSameAsPortrait: false,
    });
    const fp = '[data-testid=m-card-floorPlan]';
    expect(wrapper.find(`${fp} [data-role=occupancy-value]`).text()).toBe('50%');
    expect(wrapper.find(`${fp} [data-edge=left]`).classes()).toContain('active');
    await wrapper.find(`${fp} [data-role=occupancy]`).setValue('35');
    await wrapper.find(`${fp} [data-edge=top]`).trigger('click');
    await wrapper.find('[data-button=layoutToggle]').setValue(true);
    expect(wrapper.find('[data-testid=m-card-compass] .active').attributes('data-corner')).toBe('bottom-left');
    await wrapper.find('[data-testid=m-card-compass] [data-corner=top-left]').trigger('click');
    const p = project.mobileSkinLayout!.portrait;
    expect(p.floorPlan).toEqual({ visible: false, displayMode: 'pane', pane: { edge: 'top', occupancy: 0.35 } });
    expect(p.controlBar).toEqual({ position: 'top', visibleButtons: { vr: false, layoutToggle: true } });
    // The compass keeps to its corner key; the desktop position key is never written here.
    expect(p.compass).toEqual({ corner: 'top-left' });
    expect(wrapper.find(`${fp} [data-role=occupancy-value]`).text()).toBe('35%');
  });

  it('the popup button reads the older corner key and writes the new one', async () => {
    const { wrapper, project } = await setup('portrait', { portrait: { sceneMenu: { visible: true, popupButtonCorner: 'top-left' } }, landscape: {}, landscapeSameAsPortrait: false });
    const sm = '[data-testid=m-card-sceneMenu]';
    expect(wrapper.find(`${sm} .cell.active`).attributes('data-pos')).toBe('top-left');
    await wrapper.find(`${sm} [data-pos=right]`).trigger('click');
    expect(project.mobileSkinLayout!.portrait.sceneMenu).toEqual({ visible: true, popupButtonCorner: 'top-left', popupButtonPosition: 'right' });
  });

  it('same as portrait hides the landscape controls and unticking brings the landscape record back', async () => {
    const landscape = { controlBar: { position: 'top-left' } };
    const { wrapper, project } = await setup('landscape', { portrait: { controlBar: { position: 'bottom' } }, landscape, landscapeSameAsPortrait: false });
    const bar = () => wrapper.find('[data-testid=m-card-controlBar] .cell.active');
    expect(bar().attributes('data-pos')).toBe('top-left');
    await wrapper.find('[data-testid=same-as-portrait] input').setValue(true);
    expect(project.mobileSkinLayout!.landscapeSameAsPortrait).toBe(true);
    expect(wrapper.find('[data-testid=m-card-controlBar]').exists()).toBe(false);
    await wrapper.find('[data-testid=same-as-portrait] input').setValue(false);
    expect(bar().attributes('data-pos')).toBe('top-left');
    expect(project.mobileSkinLayout!.landscape).toEqual(landscape);
  });
});
