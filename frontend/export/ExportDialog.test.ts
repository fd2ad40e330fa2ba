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

  it('names the scenes a floor plan leaves out before the run and in the outcome line', async () => {
    const w = await mountDialog();
    const project = (await import('../stores/project')).useProjectStore();
    project.updateSettings({ floorPlans: [{ id: 'f', name: 'Ground' }] });
    project.addScene({ id: 'a', title: 'Hall', mapPosition: { x: 1, y: 1 } });
    project.addScene({ id: 'b', title: 'Attic' });
    project.addScene({ id: 'c', title: 'Cellar' });
    await flushPromises();
    expect(w.get('[data-testid=export-left-out]').text()).toBe(
      '⚠ These scenes are not placed on a floor plan, so the export leaves them out, and with them the hotspots, guided-tour steps and widgets that lead to them: Attic, Cellar',
    );
    const leftOut = [
      { id: 'b', title: 'Attic', reason: 'leftOutNotOnMap' },
      { id: 'c', title: 'Cellar', reason: 'leftOutNotOnMap' },
    ];
    exportTour.mockResolvedValue({ ok: true, path: 'tour.zip', leftOut });
    await w.get('[data-testid=export-run]').trigger('click');
    await flushPromises();
    expect(w.get('[data-testid=export-success]').text()).toBe('✓ Export complete: tour.zip Left out, not placed on a floor plan: Attic, Cellar');
    project.updateScene('b', { mapPosition: { x: 2, y: 2 } });
    project.updateScene('c', { mapPosition: { x: 3, y: 3 } });
    await flushPromises();
    expect(w.find('[data-testid=export-left-out]').exists()).toBe(false);
  });

  it('names the custom shapes the library no longer holds before the run', async () => {
    const w = await mountDialog();
    const project = (await import('../stores/project')).useProjectStore();
    const library = (await import('../stores/library')).useLibraryStore();
    library.customShapes = [{ id: 'custom_star', name: 'Star', svg: '<svg/>' }];
    project.addScene({ id: 'a', title: 'Hall' });
    project.addScene({ id: 'b', title: 'Yard' });
    project.addHotspot('a', { id: 'h1', type: 'nav', position: { hlookat: 0, vlookat: 0 }, visual: { shape: 'custom_star' } });
    for (const [scene, id] of [['a', 'h2'], ['b', 'h3'], ['b', 'h4']]) {
      project.addHotspot(scene, { id, type: 'info', position: { hlookat: 0, vlookat: 0 }, visual: { shape: 'custom_gone' } });
    }
    await flushPromises();
    expect(w.get('[data-testid=export-shapes-missing]').text()).toBe(
      '⚠ These custom shapes of hotspots are no longer in the shape library, so the exported tour draws a plain disc in their place: custom_gone (Hall, Yard)',
    );
    library.customShapes = [...library.customShapes, { id: 'custom_gone', name: 'Back', svg: '<svg/>' }];
    await flushPromises();
    expect(w.find('[data-testid=export-shapes-missing]').exists()).toBe(false);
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
    // The browser copies a file as stored: 1000 bytes, Base64 1336.
    useAssetStore().assets.set('logo', { id: 'logo', type: 'media', fileName: 'logo.mp4', mime: 'video/mp4', size: 1000, blobUrl: '' });
    await w.get('[data-testid=export-mode-singlefile]').trigger('click');
    const size = () => w.get('[data-testid=export-size] b').text();
    const page = 1000 + 300 * 1024; // the mocked runtime and the fixed allowance
    expect(size()).toBe(formatBytes(page));
    project.mobileSkinLayout = { portrait: { widgets: [{ id: 'w', type: 'image', imageAsset: 'asset:logo' }] }, landscape: {}, landscapeSameAsPortrait: true };
    await flushPromises();
    expect(size()).toBe(formatBytes(page + 1336));
    // Changes through the store's actions count as well: a scene added, then its thumbnail set.
    project.clearMobileSkinLayout();
    project.addScene({ id: 's' });
    await flushPromises();
    expect(size()).toBe(formatBytes(page));
    project.updateScene('s', { thumbnail: 'asset:logo' });
    await flushPromises();
    expect(size()).toBe(formatBytes(page + 1336));
  });

  it('in the browser counts the stored pictures in Base64, the password envelope on top, and greys out the image options', async () => {
    const w = await mountDialog();
    const project = (await import('../stores/project')).useProjectStore();
    // A JPEG the host would shrink and re-encode; the browser writes its 3 MB as they are.
    const pano = { id: 'p', type: 'panorama', fileName: 'hall.jpg', mime: 'image/jpeg', size: 3_000_000, width: 8192, height: 4096, blobUrl: '' };
    (await import('../stores/assets')).useAssetStore().assets.set('p', pano);
    project.addScene({ id: 's', source: { url: 'asset:p' } });
    await w.get('[data-testid=export-mode-singlefile]').trigger('click');
    await flushPromises();
    const page = 1000 + 300 * 1024;
    const size = () => w.get('[data-testid=export-size] b').text();
    expect(size()).toBe(formatBytes(page + 4_000_000));
    await w.get('[data-testid=export-password]').setValue('pw');
    expect(size()).toBe(formatBytes(page + 5_333_336));
    expect(w.get('[data-testid=export-image-options]').attributes('disabled')).toBeDefined();
    expect(w.get('[data-testid=export-image-options-browser]').text()).toContain('apply only in the desktop app');
  });
});
