import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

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
  ])('%s', async (_name, answer, testid, text) => {
    exportTour.mockImplementation(answer);
    const w = await mountDialog();
    await w.get('[data-testid=export-run]').trigger('click');
    await flushPromises();
    expect(w.get(`[data-testid=${testid}]`).text()).toBe(text);
    expect(w.get('[data-testid=export-run]').text()).toBe('Run export');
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
