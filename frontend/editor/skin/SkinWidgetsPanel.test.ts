import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { i18n } from '../../i18n';
import { useProjectStore } from '../../stores/project';
import SkinWidgetsPanel from './SkinWidgetsPanel.vue';

function setup() {
  const pinia = createPinia();
  setActivePinia(pinia);
  i18n.global.locale.value = 'en';
  const project = useProjectStore();
  const wrapper = mount(SkinWidgetsPanel, { global: { plugins: [pinia, i18n] } });
  const only = () => project.skinLayout.widgets![0] as Record<string, any>;
  return { wrapper, project, only };
}

describe('SkinWidgetsPanel', () => {
  it('adds a widget with its type values, opens its card and writes the background through the surface rule', async () => {
    const { wrapper, only } = setup();
    expect(wrapper.text()).toContain('No widgets.');
    await wrapper.find('[data-testid=widget-add-type]').setValue('button');
    await wrapper.find('[data-testid=widget-add]').trigger('click');
    expect(only()).toMatchObject({ type: 'button', content: 'Button', anchor: 'top-left', offsetX: 16, offsetY: 16, onClick: { action: 'none' } });
    expect(wrapper.find('[data-testid=widget-type]').exists()).toBe(true);
    await wrapper.find('[data-testid=widget-bg-opacity]').setValue('0.25');
    expect(only().style).toMatchObject({ backgroundColor: 'rgba(0,0,0,0.25)', fontSize: 13, paddingX: 14 });
  });

  it('a type change keeps content and style; the action switch starts over; the header shows the summary', async () => {
    const { wrapper, only } = setup();
    await wrapper.find('[data-testid=widget-add]').trigger('click');
    await wrapper.find('[data-testid=widget-content]').setValue('Hi <b>there</b>');
    expect(wrapper.find('[data-testid=widget-preview]').text()).toBe('Hi there');
    await wrapper.find('[data-testid=widget-action]').setValue('openUrl');
    expect(only().onClick).toEqual({ action: 'openUrl', url: 'https://' });
    await wrapper.find('[data-testid=widget-action]').setValue('none');
    await wrapper.find('[data-testid=widget-action]').setValue('openUrl');
    expect(only().onClick).toEqual({ action: 'openUrl', url: 'https://' });

    const style = only().style;
    await wrapper.find('[data-testid=widget-type]').setValue('image');
    expect(only()).toMatchObject({ type: 'image', content: 'Hi <b>there</b>', style });
    expect(only()).not.toHaveProperty('imageWidth');
    expect(wrapper.find('[data-testid=widget-preview]').text()).toBe('(no image)');
  });

  it('deleting closes the card and empties the list', async () => {
    const { wrapper, project } = setup();
    await wrapper.find('[data-testid=widget-add]').trigger('click');
    await wrapper.find('[data-widget] header .btn').trigger('click');
    await flushPromises();
    expect(project.skinLayout.widgets).toEqual([]);
    expect(wrapper.find('[data-testid=widget-type]').exists()).toBe(false);
  });
});
