import { mount, flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost } from '../../project/testing/fakeHost';

type Stores = {
  project: ReturnType<typeof import('../../stores/project').useProjectStore>;
  assets: ReturnType<typeof import('../../stores/assets').useAssetStore>;
  toast: ReturnType<typeof import('../../stores/toast').useToast>;
};

// Modules are loaded afresh per test, so the bridge's presence (read once at load) can differ.
async function setup(hotspot: Record<string, unknown>, { desktop = false } = {}) {
  vi.resetModules();
  const host = desktop ? installFakeHost() : null;
  const pinia = await import('pinia');
  const p = pinia.createPinia();
  pinia.setActivePinia(p);
  const { i18n } = await import('../../i18n');
  i18n.global.locale.value = 'en';
  const stores: Stores = {
    project: (await import('../../stores/project')).useProjectStore(),
    assets: (await import('../../stores/assets')).useAssetStore(),
    toast: (await import('../../stores/toast')).useToast(),
  };
  const scene = stores.project.addScene({});
  stores.project.addHotspot(scene.id, { id: 'h1', type: 'media', position: { hlookat: 0, vlookat: 0 }, ...hotspot });
  (await import('../../stores/selection')).useSelectionStore().selectHotspot('h1');
  const Panel = (await import('./HotspotMediaPanel.vue')).default;
  const wrapper = mount(Panel, { global: { plugins: [p, i18n] } });
  const record = () => stores.project.getScene(scene.id)!.hotspots[0] as Record<string, unknown>;
  const pick = async (file: File) => {
    const input = wrapper.find('input[type=file]');
    Object.defineProperty(input.element, 'files', { value: [file], configurable: true });
    await input.trigger('change');
    await flushPromises();
  };
  return { wrapper, record, stores, host, pick };
}

afterEach(() => {
  removeFakeHost();
  vi.restoreAllMocks();
});

// Each test loads the stores afresh, which takes a while on a busy machine.
describe('HotspotMediaPanel', { timeout: 30000 }, () => {
  it('shows nothing for a hotspot of another type', async () => {
    const { wrapper } = await setup({ type: 'info' });
    expect(wrapper.find('[data-testid=hotspot-media-panel]').exists()).toBe(false);
  });

  it('writes the category, URL and window size as the fields say', async () => {
    const { wrapper, record } = await setup({ mediaType: 'image', src: 'https://example.com/a.png' });
    expect(wrapper.find('[data-tab=url]').classes()).toContain('active');
    await wrapper.find('[data-field=media-category]').setValue('document');
    expect(record()).toMatchObject({ mediaType: 'pdf', src: 'https://example.com/a.png' });
    await wrapper.find('[data-field=media-format]').setValue('office');
    expect(record().mediaType).toBe('office');
    await wrapper.find('[data-field=media-url]').setValue(' https://x ');
    expect(record().src).toBe(' https://x ');
    await wrapper.find('[data-field=window-width]').setValue('150');
    expect(record().windowWidth).toBe(150);
    await wrapper.find('[data-field=window-width]').setValue('');
    expect('windowWidth' in record() && record().windowWidth !== undefined).toBe(false);
    expect(JSON.parse(JSON.stringify(record()))).not.toHaveProperty('windowWidth');
  });

  it('embeds a browser Office file unconverted, and the URL tab drops the embedded file', async () => {
    const { wrapper, record, stores, pick } = await setup({ mediaType: 'image', src: '' });
    await wrapper.find('[data-tab=file]').trigger('click');
    await pick(new File(['doc'], 'memo.docx'));
    expect(record().mediaType).toBe('office');
    const id = String(record().src).slice('asset:'.length);
    expect(wrapper.find('[data-testid=media-file-chip]').text()).toContain('memo.docx');
    expect(wrapper.find('[data-testid=media-error]').exists()).toBe(false);
    expect(wrapper.find('[data-action=diagnose]').exists()).toBe(false);
    // Nothing converts here: the hint says what happens to the file instead.
    const hint = wrapper.find('[data-testid=media-office-hint]').text();
    expect(hint).not.toContain('converted to PDF');
    expect(hint).toContain('are not converted');
    await wrapper.find('[data-tab=url]').trigger('click');
    expect(record().src).toBe('');
    expect(stores.assets.get(id)).toBeUndefined();
  });

  it('keeps the hotspot and its file when storing a new one fails, with one failed file reported', async () => {
    const { wrapper, record, stores, pick } = await setup({ mediaType: 'image', src: 'asset:a_old' });
    const remove = vi.spyOn(stores.assets, 'remove');
    vi.spyOn(stores.assets, 'addFromFile').mockRejectedValue(new Error('disk full'));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(wrapper.find('[data-testid=media-file-chip]').text()).toContain('(file)');
    await pick(new File(['x'], 'b.png', { type: 'image/png' }));
    expect(record().src).toBe('asset:a_old');
    expect(remove).not.toHaveBeenCalled();
    expect(stores.toast.toasts.at(-1)).toMatchObject({ type: 'error', message: 'Failed to add 1 file(s)' });
  });

  it('on the desktop shows the host text of a failed conversion, then the diagnosis it answers', async () => {
    const { wrapper, record, host, pick } = await setup({ mediaType: 'pdf', src: '' }, { desktop: true });
    host!.commands.convert_office_to_pdf = () => Promise.reject({ message: 'LibreOffice: soffice が見つかりません' });
    host!.commands.get_cache_dir_settings = () => ({ customDir: null, effectiveDir: '/cache', defaultDir: '/cache' });
    host!.commands.diagnose_converters = () => ({
      platform: 'linux',
      libreOfficePath: null,
      msWord: { available: false, detail: 'no Office automation on Linux' },
      msExcel: { available: false, detail: 'no Office automation on Linux' },
      msPowerPoint: { available: false, detail: 'no Office automation on Linux' },
      powershellVersion: null,
    });
    await wrapper.find('[data-tab=file]').trigger('click');
    await pick(new File(['doc'], 'memo.docx'));
    expect(host!.callsOf('convert_office_to_pdf')[0]).toEqual({ args: { fileName: 'memo.docx', dataBase64: btoa('doc') } });
    expect(record().mediaType).toBe('office');
    const error = wrapper.find('[data-testid=media-error]');
    expect(error.text()).toContain('Conversion failed (registered as office type):');
    expect(error.find('pre').text()).toBe('LibreOffice: soffice が見つかりません');

    // The next pick clears the error; the hint and the diagnosis button come back.
    host!.commands.convert_office_to_pdf = () => btoa('%PDF');
    await pick(new File(['doc'], 'memo.docx'));
    expect(record().mediaType).toBe('pdf');
    expect(wrapper.find('[data-testid=media-office-hint]').text()).toContain('automatically converted to PDF');
    await wrapper.find('[data-action=diagnose]').trigger('click');
    await flushPromises();
    const lines = wrapper.find('[data-testid=media-diagnosis]').text();
    expect(lines).toContain('Platform: linux');
    expect(lines).toContain('PowerShell: Unknown');
    expect(lines).toContain('LibreOffice: Not found');
    expect(lines).toContain('MS Word: ❌ Not available');
    expect(lines).toContain('no Office automation on Linux');
  });
});
