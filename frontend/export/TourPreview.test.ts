import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost } from '../project/testing/fakeHost';

async function mountPreview() {
  const pinia = await import('pinia');
  const p = pinia.createPinia();
  pinia.setActivePinia(p);
  const { i18n } = await import('../i18n');
  i18n.global.locale.value = 'en';
  const TourPreview = (await import('./TourPreview.vue')).default;
  const wrapper = mount(TourPreview, { global: { plugins: [p, i18n] }, attachTo: document.body });
  await flushPromises();
  return wrapper;
}

beforeAll(async () => {
  await import('./TourPreview.vue');
}, 60000);

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('in-app preview in a browser', () => {
  it('opens only web, mail and phone addresses from the tour’s link events', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const w = await mountPreview();
    const host = w.get('.canvas-host').element;
    for (const url of ['javascript:alert(1)', 'file:///etc/passwd', ' data:text/html,x', 'https://example.org/a', 'mailto:a@b.c', 'tel:+123', 'HTTP://EXAMPLE.ORG', 'more.html', 'images/e1_evil.html']) {
      host.dispatchEvent(new CustomEvent('pano:openUrl', { detail: { url } }));
    }
    // A relative address lands where a link on the page would; a page among the tour's files does not open.
    const more = new URL('more.html', window.location.href).href;
    expect(open.mock.calls.map((c) => c[0])).toEqual(['https://example.org/a', 'mailto:a@b.c', 'tel:+123', 'http://example.org/', more]);
    expect(open.mock.calls.every((c) => c[2] === 'noopener,noreferrer')).toBe(true);
  });

  it('on the desktop hands only openable addresses, made absolute, to the system browser', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    vi.resetModules();
    const host = installFakeHost();
    host.commands['plugin:shell|open'] = () => null;
    try {
      const w = await mountPreview();
      const el = w.get('.canvas-host').element;
      for (const url of ['javascript:alert(1)', 'file:///etc/passwd', 'HTTPS://EXAMPLE.ORG/a', 'tel:+123']) {
        el.dispatchEvent(new CustomEvent('pano:openUrl', { detail: { url } }));
      }
      await flushPromises();
      expect(host.callsOf('plugin:shell|open').map((a) => a.path)).toEqual(['https://example.org/a', 'tel:+123']);
      expect(open).not.toHaveBeenCalled();
    } finally {
      removeFakeHost();
      vi.resetModules();
    }
  });

  it('shows the empty state without scenes and closes on Escape or Back', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const w = await mountPreview();
    expect(w.text()).toContain('No scenes');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await w.findAll('button').find((b) => b.text() === 'Back')!.trigger('click');
    expect(w.emitted('close')).toHaveLength(2);
  });
});
