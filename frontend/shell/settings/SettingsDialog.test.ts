import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../../project/testing/fakeHost';

let host: FakeHost;
let settings: { customDir: string | null; effectiveDir: string; defaultDir: string };

async function mountDialog() {
  vi.resetModules();
  const pinia = await import('pinia');
  const p = pinia.createPinia();
  pinia.setActivePinia(p);
  const { i18n } = await import('../../i18n');
  i18n.global.locale.value = 'en';
  const SettingsDialog = (await import('./SettingsDialog.vue')).default;
  const assets = (await import('../../stores/assets')).useAssetStore();
  const progress = (await import('../../stores/progress')).useProgressStore();
  const wrapper = mount(SettingsDialog, { global: { plugins: [p, i18n] }, attachTo: document.body });
  await flushPromises();
  return { wrapper, assets, progress };
}

const button = (w: ReturnType<typeof mount>, text: string) => {
  const b = w.findAll('button').find((x) => x.text() === text);
  if (!b) throw new Error(`no button ${text}`);
  return b;
};

// The first load transforms the dialog and everything it imports; give it room on a busy machine.
beforeAll(async () => {
  await import('./SettingsDialog.vue');
}, 60000);

afterEach(() => {
  removeFakeHost();
  document.body.innerHTML = '';
});

describe('settings dialog in a browser', () => {
  it('shows only the toolbar style and the desktop-only hint', async () => {
    const { wrapper } = await mountDialog();
    expect(wrapper.find('[data-testid=settings-web-unsupported]').exists()).toBe(true);
    expect(wrapper.text()).not.toContain('Cache size');
    wrapper.unmount();
  });
});

describe('settings dialog on the desktop', () => {
  beforeEach(() => {
    host = installFakeHost();
    settings = { customDir: null, effectiveDir: '/cache', defaultDir: '/cache' };
    host.commands.get_cache_dir_settings = () => settings;
    host.commands.list_stale_cache_dirs = () => [];
    host.commands.validate_cache_dir = () => null;
    host.commands.set_cache_dir = (a) => {
      settings = { ...settings, customDir: a.args.dir, effectiveDir: a.args.dir ?? settings.defaultDir };
      return settings;
    };
  });

  it('notes a folder that is already in use and offers no migration', async () => {
    host.openAnswer = '/cache';
    const { wrapper } = await mountDialog();
    await button(wrapper, 'Change').trigger('click');
    await flushPromises();
    expect(wrapper.text()).toContain('The new location is the same as the current one');
    expect(wrapper.text()).not.toContain('Migrate now');
    wrapper.unmount();
  });

  it('shows the host message for a folder it cannot write', async () => {
    host.openAnswer = '/ro';
    host.commands.validate_cache_dir = () => Promise.reject({ message: 'permission denied (os error 13)' });
    const { wrapper } = await mountDialog();
    await button(wrapper, 'Change').trigger('click');
    await flushPromises();
    expect(wrapper.find('[data-testid=settings-error]').text()).toBe('The selected folder is not writable: permission denied (os error 13)');
    wrapper.unmount();
  });

  it.each([
    [{ cancelled: true, copied: [], skippedExisting: 0, failed: [], totalBytes: 0 }, 'Migration cancelled. The cache location was not changed.'],
    [{ cancelled: false, copied: [], skippedExisting: 0, failed: ['a: x', 'b: y'], totalBytes: 0 }, '2 files failed to migrate, so the cache location was not changed'],
  ])('keeps the folder in use after a migration that did not finish', async (result, message) => {
    host.openAnswer = '/new';
    const { wrapper, progress } = await mountDialog();
    host.commands.migrate_cache_dir = () => {
      // The progress display offers a cancel that reaches the host.
      void progress.requestCancel();
      return result;
    };
    host.commands.cancel_cache_migration = () => null;
    await button(wrapper, 'Change').trigger('click');
    await flushPromises();
    await button(wrapper, 'Migrate now').trigger('click');
    await flushPromises();
    expect(wrapper.text()).toContain(message);
    expect(host.callsOf('cancel_cache_migration')).toHaveLength(1);
    expect(host.callsOf('set_cache_dir')).toHaveLength(0);
    expect(wrapper.find('.path').text()).toBe('/cache');
    expect(progress.active).toBe(false);
    wrapper.unmount();
  });

  it('re-points only copied files, and will not delete the old folder while the project uses files there', async () => {
    host.openAnswer = '/new';
    host.commands.migrate_cache_dir = (a) => {
      expect(a.args).toEqual({ oldDir: '/cache', newDir: '/new' });
      return {
        cancelled: false,
        copied: [{ fileName: 'a_1_p.jpg', oldPath: '/cache/assets/a_1_p.jpg', newPath: '/new/assets/a_1_p.jpg' }],
        skippedExisting: 0,
        failed: [],
        totalBytes: 2097152,
      };
    };
    const { wrapper, assets } = await mountDialog();
    await assets.addFromPath('a_1', 'p.jpg', 'video/mp4', 'panorama', '/cache/assets/a_1_p.jpg');
    await assets.addFromPath('a_2', 'q.jpg', 'video/mp4', 'panorama', '/cache/assets/a_2_q.jpg');
    await button(wrapper, 'Change').trigger('click');
    await flushPromises();
    await button(wrapper, 'Migrate now').trigger('click');
    await flushPromises();
    expect(wrapper.text()).toContain('Migrated 1 files (2.0 MB)');
    expect(wrapper.text()).toContain('A restart is required');
    expect([assets.get('a_1')!.filePath, assets.get('a_2')!.filePath]).toEqual(['/new/assets/a_1_p.jpg', '/cache/assets/a_2_q.jpg']);
    await button(wrapper, 'Delete old files').trigger('click');
    await flushPromises();
    expect(host.callsOf('delete_migrated_files')).toHaveLength(0);
    expect(wrapper.find('[data-testid=settings-error]').text()).toContain('1 file(s) that the open project uses');
    wrapper.unmount();
  });
});
