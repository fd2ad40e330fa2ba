import { afterEach, describe, expect, it, vi } from 'vitest';
import { panoramaUrls, setupPrecacheButton, showPrecacheButton } from './precache';
import { PRECACHE_EN, fakeContext } from './testing/fakeContext';
import type { TourData } from '../../runtime';

afterEach(() => vi.restoreAllMocks());

const cube = { px: 'px.jpg', nx: 'nx.jpg', py: 'py.jpg', ny: 'ny.jpg', pz: 'pz.jpg', nz: 'nz.jpg' };

describe('panoramaUrls', () => {
  it.each([
    ['a flat scene', [{ id: 'a', source: { url: 'a.jpg' } }], ['a.jpg']],
    ['a mobile variant after its panorama', [{ id: 'a', source: { url: 'a.jpg', mobileUrl: 'm.jpg' } }], ['a.jpg', 'm.jpg']],
    ['six cube faces and a mobile address', [{ id: 'c', source: { url: cube, mobileUrl: 'm.jpg' } }], [...Object.values(cube), 'm.jpg']],
    ['the set faces only', [{ id: 'c', source: { url: { nz: 'nz.jpg', px: 'px.jpg' } } }], ['px.jpg', 'nz.jpg']],
    ['scenes without addresses', [{ id: 'a' }, { id: 'b', source: {} }], []],
  ])('%s', (_, scenes, urls) => {
    expect(panoramaUrls({ scenes } as unknown as TourData)).toEqual(urls);
  });
});

/** A service-worker container whose controller records what it is sent. */
function fakeWorkers(controller: boolean) {
  const posted: { message: { type: string; urls: string[] }; port: MessagePort }[] = [];
  const container = {
    controller: controller ? { postMessage: (message: never, [port]: MessagePort[]) => posted.push({ message, port }) } : null,
  };
  Object.defineProperty(navigator, 'serviceWorker', { value: container, configurable: true });
  return { posted, container };
}

function mount(mobile = false) {
  const env = fakeContext({ scenes: [{ id: 'a', source: { url: 'images/a.jpg' } }] } as Partial<TourData>);
  env.ctx.isMobile = () => mobile;
  setupPrecacheButton(env.ctx);
  const button = document.getElementById('tl360-precache-btn') as HTMLButtonElement;
  return { ...env, button };
}

describe('setupPrecacheButton', () => {
  afterEach(() => {
    delete (navigator as { serviceWorker?: unknown }).serviceWorker;
  });

  it('sits in the top-left slot, hidden at once on a mobile window', () => {
    const desk = mount(false);
    expect(desk.button.parentElement).toBe(desk.slots.get('top-left'));
    expect([desk.button.type, desk.button.textContent, desk.button.style.display]).toEqual(['button', PRECACHE_EN.button, '']);
    expect(desk.button.style.pointerEvents).toBe('auto');
    expect(mount(true).button.style.display).toBe('none');
  });

  it('comes back into an emptied slot when shown again', () => {
    const { ctx, button, slots } = mount(true);
    slots.get('top-left')!.replaceChildren();
    showPrecacheButton(ctx, true);
    expect(button.parentElement).toBe(slots.get('top-left'));
    expect(button.style.display).toBe('');
    showPrecacheButton(ctx, false);
    expect(button.style.display).toBe('none');
  });

  it('says so without service-worker support, and disables itself', () => {
    delete (navigator as { serviceWorker?: unknown }).serviceWorker;
    const { button } = mount();
    button.click();
    expect([button.textContent, button.disabled]).toEqual([PRECACHE_EN.unavailable, true]);
  });

  it('asks to retry while no worker controls the page', () => {
    const { container } = fakeWorkers(false);
    const { button } = mount();
    button.click();
    expect([button.textContent, button.disabled]).toEqual([PRECACHE_EN.notReady, false]);
    const later = fakeWorkers(true);
    container.controller = later.container.controller;
    button.click();
    expect(later.posted).toHaveLength(1);
    expect(button.disabled).toBe(true);
  });

  it('posts the panorama list with a reply port and shows the progress', async () => {
    const { posted } = fakeWorkers(true);
    const { button } = mount();
    button.click();
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe(PRECACHE_EN.button);
    expect(posted).toHaveLength(1);
    expect(posted[0].message).toEqual({ type: 'PRECACHE_ALL', urls: ['images/a.jpg'] });
    const shown: string[] = [];
    for (const reply of [{ done: 1, total: 2 }, { done: 2, total: 2 }]) {
      posted[0].port.postMessage(reply);
      await vi.waitFor(() => expect(button.textContent).not.toBe(shown.at(-1) ?? PRECACHE_EN.button));
      shown.push(button.textContent!);
    }
    expect(shown).toEqual(['Downloading… 1/2', PRECACHE_EN.done]);
    expect(button.disabled).toBe(true);
  });
});
