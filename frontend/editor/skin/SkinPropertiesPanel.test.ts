import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { i18n } from '../../i18n';
import { useLibraryStore } from '../../stores/library';
import SkinPropertiesPanel from './SkinPropertiesPanel.vue';

describe('SkinPropertiesPanel', () => {
  it("a saved preset's swatches show the colours its tour would wear", async () => {
    const pinia = createPinia();
    setActivePinia(pinia);
    i18n.global.locale.value = 'en';
    const library = useLibraryStore();
    library.loaded = true;
    library.skinPresets = [{ id: 'p1', name: 'Mine', createdAt: 0, skin: { primary: 'rgb(1, 2, 3); --x: y', accent: 'url(http://127.0.0.1/x)' } }];
    const wrapper = mount(SkinPropertiesPanel, { global: { plugins: [pinia, i18n] } });
    await flushPromises();
    const [primary, accent] = wrapper.findAll('[data-preset-id=p1] .dot').map((d) => (d.element as HTMLElement).style.background);
    expect(primary).toBe('rgb(1, 2, 3)');
    expect(accent).toBe('#ff5252');
  });
});
