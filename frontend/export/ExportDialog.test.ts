import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { formatBytes } from '../shell/assets/formatBytes';

const exportTour = vi.fn();
vi.mock('./exportTour', () => ({ exportTour: (...a: unknown[]) => exportTour(...a) }));
vi.mock('./runtimeBundle', () => ({ loadRuntimeBundleJs: async () => 'x'.repeat(1000) }));

async function mountDialog() {
  const pinia = await import('pinia');
  const p = pinia.createPinia();
  pinia.setActivePinia(p);
  const { i18n } = await import('../i18n');
  i18n.global.locale.value = 'en';
  const ExportDialog = (await import('./ExportDialog.vue')).default;
  const wrapper = mount(ExportDialog, { global: { plugins: [p, i18n] }, attachTo: document.body });
  await flushPromises();
  return wrapper;
}

beforeAll(async () => {
  await import('./ExportDialog.vue');
}, 60000);

afterEach(() => {
  exportTour.mockReset();
  document.body.innerHTML = '';
});

describe('export dialog outcome', () => {
  it.each([
    ['a written path', async () => ({ ok: true, path: '/out/tour.zip' }), 'export-success', '✓ Export complete: /out/tour.zip'],
    ['success without a path', async () => ({ ok: true }), 'export-success', '✓ Export complete: Done'],
    ['a dismissed chooser or a cancel', async () => ({ ok: false }), 'export-error', '✗ Cancelled'],
    ['a host failure record', async () => Promise.reject({ message: 'disk full' }), 'export-error', '✗ disk full'],
    ['a thrown error', async () => Promise.reject(new Error('no scenes on the map')), 'export-error', '✗ no scenes on the map'],
    [
      'a picture the host could not decode',
      async () => Promise.reject({ message: 'resize/encode failed for asset a_1 (Lobby (1).png): VipsPng: not a PNG file' }),
      'export-error',
      '✗ Could not resize or re-encode the picture "Lobby (1).png", so the export was stopped. (VipsPng: not a PNG file)',
    ],
    [
      'a thumbnail the host could not encode',
      async () => Promise.reject({ message: 'thumbnail resize/encode failed for asset a_2 (roof.webp): out of memory' }),
      'export-error',
      '✗ Could not make the thumbnail of the picture "roof.webp", so the export was stopped. (out of memory)',
    ],
  ])('%s', async (_name, answer, testid, text) => {
    exportTour.mockImplementation(answer);
    const w = await mountDialog();
    await w.get('[data-testid=export-run]').trigger('click');
    await flushPromises();
    expect(w.get(`[data-testid=${testid}]`).text()).toBe(text);
    expect(w.get('[data-testid=export-run]').text()).toBe('Run export');
  });

  it('lists the referenced files the export could not take under the success line', async () => {
    exportTour.mockResolvedValue({ ok: true, path: 'tour.zip', missing: ['asset:gone', 'memo.png'] });
    const w = await mountDialog();
    await w.get('[data-testid=export-run]').trigger('click');
    await flushPromises();
    expect(w.get('[data-testid=export-missing]').text()).toBe('⚠ These files are referenced but could not be exported: asset:gone, memo.png');
    exportTour.mockResolvedValue({ ok: true, path: 'tour.zip' });
    await w.get('[data-testid=export-run]').trigger('click');
    await flushPromises();
    expect(w.find('[data-testid=export-missing]').exists()).toBe(false);
  });

  it('runs with the options as chosen, server auth included', async () => {
    exportTour.mockResolvedValue({ ok: true });
    const w = await mountDialog();
    await w.get('[data-testid=export-server-auth]').setValue(true);
    expect(w.get('[data-testid=export-run]').attributes('disabled')).toBeDefined();
    await w.get('[data-testid=export-auth-user]').setValue('ren');
    await w.get('[data-testid=export-auth-password]').setValue('secret');
    await w.get('[data-testid=export-run]').trigger('click');
    await flushPromises();
    expect(exportTour).toHaveBeenCalledWith(expect.objectContaining({ mode: 'webserver', language: 'en', serverAuth: { username: 'ren', password: 'secret' } }));
  });
});

describe('single-file estimate', () => {
  it('counts every picture the exported tour takes, those of the mobile layout too', async () => {
    const w = await mountDialog();
    const { useProjectStore } = await import('../stores/project');
    const { useAssetStore } = await import('../stores/assets');
    const project = useProjectStore();
    // A video is never re-encoded, so its stored size counts as it is: 1000 bytes, Base64 1370.
    useAssetStore().assets.set('logo', { id: 'logo', type: 'media', fileName: 'logo.mp4', mime: 'video/mp4', size: 1000, blobUrl: '' });
    await w.get('[data-testid=export-mode-singlefile]').trigger('click');
    const size = () => w.get('[data-testid=export-size] b').text();
    const page = 1000 + 300 * 1024; // the mocked runtime and the fixed allowance
    expect(size()).toBe(formatBytes(page));
    project.mobileSkinLayout = { portrait: { widgets: [{ id: 'w', type: 'image', imageAsset: 'asset:logo' }] }, landscape: {}, landscapeSameAsPortrait: true };
    await flushPromises();
    expect(size()).toBe(formatBytes(page + 1370));
    // Changes through the store's actions count as well: a scene added, then its thumbnail set.
    project.clearMobileSkinLayout();
    project.addScene({ id: 's' });
    await flushPromises();
    expect(size()).toBe(formatBytes(page));
    project.updateScene('s', { thumbnail: 'asset:logo' });
    await flushPromises();
    expect(size()).toBe(formatBytes(page + 1370));
  });
});
