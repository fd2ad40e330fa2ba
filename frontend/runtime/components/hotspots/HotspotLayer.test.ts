import { afterEach, describe, expect, it, vi } from 'vitest';
import { PerspectiveCamera, Vector3 } from 'three';
import { HotspotManager, computeClusters, sphericalToCartesian } from './HotspotLayer';
import type { RuntimeHotspot } from '../types';

function setup(fov = 75) {
  const container = document.createElement('div');
  Object.defineProperty(container, 'clientWidth', { value: 800 });
  Object.defineProperty(container, 'clientHeight', { value: 600 });
  document.body.appendChild(container);
  const camera = new PerspectiveCamera(fov, 800 / 600, 0.1, 2000);
  // Looking along +x: hlookat 0, vlookat 0.
  camera.lookAt(new Vector3(1, 0, 0));
  const mgr = new HotspotManager(container, camera);
  return { container, camera, mgr };
}

const hs = (id: string, hlookat: number, vlookat = 0, extra: Partial<RuntimeHotspot> = {}): RuntimeHotspot => ({
  id,
  type: 'info',
  position: { hlookat, vlookat },
  ...extra,
});

const translate = (el: HTMLElement) => {
  const m = /translate\(([-\d.]+)px, ([-\d.]+)px\) scale\(([\d.]+)\)/.exec(el.style.transform);
  return m ? { x: Number(m[1]), y: Number(m[2]), s: Number(m[3]) } : null;
};

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe('computeClusters', () => {
  const pts = (...xs: number[]) => xs.map((x, i) => ({ id: String.fromCharCode(65 + i), x, y: 0 }));
  it.each([
    ['A seeds {A,B}; C stays alone', pts(0, 40, 80), 50, [['A', 'B'], ['C']]],
    ['exactly D apart cluster', pts(0, 50), 50, [['A', 'B']]],
    ['D + 0.1 apart do not', pts(0, 50.1), 50, [['A'], ['B']]],
    ['distance measured to the seed only', pts(0, 45, 90, 95), 50, [['A', 'B'], ['C', 'D']]],
  ])('%s', (_name, points, d, expected) => {
    expect(computeClusters(points, d).map((c) => c.map((p) => p.id))).toEqual(expected);
  });
});

describe('HotspotManager placement', () => {
  it('centres a hotspot in front of the camera and hides one behind it', () => {
    const { mgr } = setup();
    mgr.add(hs('front', 0));
    mgr.add(hs('behind', 180));
    mgr.update();
    const front = mgr.getElement('front')!;
    expect(front.style.display).toBe('block');
    const p = translate(front)!;
    expect(p.x).toBeCloseTo(400, 0);
    expect(p.y).toBeCloseTo(300, 0);
    expect(mgr.getElement('behind')!.style.display).toBe('none');
  });

  it('scales with the zoom and the hotspot scale', () => {
    const { mgr, camera } = setup(75);
    mgr.add(hs('a', 0, 0, { scale: 2 }));
    mgr.update();
    expect(translate(mgr.getElement('a')!)!.s).toBeCloseTo(2, 3);
    camera.fov = 37.5;
    camera.updateProjectionMatrix();
    mgr.update();
    expect(translate(mgr.getElement('a')!)!.s).toBeCloseTo(4, 3);
  });

  it('puts vlookat 90 straight up and hlookat 90 on +z', () => {
    expect(sphericalToCartesian({ hlookat: 0, vlookat: 90 }).y).toBeCloseTo(480);
    expect(sphericalToCartesian({ hlookat: 90, vlookat: 0 }).z).toBeCloseTo(480);
  });

  it('clusters crowded hotspots into one badge and reports a click on it', () => {
    const { mgr, container } = setup();
    const onCluster = vi.fn();
    mgr.setClusterDistance(50);
    mgr.setOnClusterClick(onCluster);
    mgr.add(hs('a', 0));
    mgr.add(hs('b', 0.5));
    mgr.add(hs('far', 30));
    mgr.update();
    const badges = container.querySelectorAll<HTMLElement>('.skyweavejs-hotspot-cluster');
    expect(badges).toHaveLength(1);
    expect(badges[0].textContent).toBe('2');
    expect(mgr.getElement('a')!.style.display).toBe('none');
    expect(mgr.getElement('far')!.style.display).toBe('block');
    const outer = vi.fn();
    container.addEventListener('click', outer);
    badges[0].click();
    expect(onCluster).toHaveBeenCalledWith(expect.any(Vector3), ['a', 'b'], expect.any(Number), expect.any(Number));
    expect(outer).not.toHaveBeenCalled();
    mgr.remove('b');
    mgr.update();
    expect(badges[0].style.display).toBe('none');
    mgr.remove('far');
    mgr.update();
    expect(container.querySelectorAll('.skyweavejs-hotspot-cluster')).toHaveLength(0);
    expect(mgr.getElement('a')!.style.display).toBe('block');
  });

  it('replaces a duplicate id with one warning and one element', () => {
    const { mgr, container } = setup();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    mgr.add(hs('a', 0));
    mgr.add(hs('a', 10, 0, { title: 'second' }));
    expect(warn).toHaveBeenCalledWith('[skyweavejs] hotspot id duplicated: a');
    expect(container.querySelectorAll('[data-hotspot-id="a"]')).toHaveLength(1);
    expect(mgr.get('a')!.title).toBe('second');
  });

  it('moves a hotspot through updatePosition and rotates points by the orientation', () => {
    const { mgr } = setup();
    mgr.add(hs('a', 0));
    mgr.updatePosition('a', { hlookat: 10, vlookat: 0 });
    expect(mgr.get('a')!.position.hlookat).toBe(10);
    mgr.update();
    expect(translate(mgr.getElement('a')!)!.x).toBeGreaterThan(400);
    mgr.setOrientation(0, 0);
    mgr.update();
    expect(translate(mgr.getElement('a')!)!.y).toBeCloseTo(300, 0);
  });
});

describe('HotspotManager placement while the view holds still', () => {
  // Each case changes the layer after a first pass over a, b and c (no camera change) and
  // expects the next pass to show every hotspot where it now belongs.
  it.each<[string, (mgr: HotspotManager) => void, Record<string, string>]>([
    ['a hotspot added', (m) => m.add(hs('d', 10)), { a: 'centre', b: 'right', c: 'hidden', d: 'right' }],
    ['a hotspot moved', (m) => m.updatePosition('c', { hlookat: -10, vlookat: 0 }), { a: 'centre', b: 'right', c: 'left' }],
    ['a hotspot moved out of view', (m) => m.updatePosition('a', { hlookat: 180, vlookat: 0 }), { a: 'hidden', b: 'right', c: 'hidden' }],
    ['a hotspot rebuilt in a new place', (m) => m.add(hs('b', -10)), { a: 'centre', b: 'left', c: 'hidden' }],
    ['the panorama rolled', (m) => m.setOrientation(10, 0), { a: 'centre high', b: 'right high', c: 'hidden' }],
  ])('%s', (_, change, expected) => {
    const { mgr } = setup();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    mgr.add(hs('a', 0));
    mgr.add(hs('b', 10));
    mgr.add(hs('c', 180));
    mgr.update();
    change(mgr);
    mgr.update();
    const where = (id: string) => {
      const el = mgr.getElement(id)!;
      if (el.style.display === 'none') return 'hidden';
      const { x, y } = translate(el)!;
      const across = Math.abs(x - 400) < 1 ? 'centre' : x > 400 ? 'right' : 'left';
      return Math.abs(y - 300) < 1 ? across : `${across} ${y < 300 ? 'high' : 'low'}`;
    };
    expect(Object.fromEntries(Object.keys(expected).map((id) => [id, where(id)]))).toEqual(expected);
  });

  it('regroups clusters when a member is added, moved or removed', () => {
    const { mgr, container } = setup();
    mgr.setClusterDistance(50);
    mgr.add(hs('a', 0));
    mgr.add(hs('b', 30));
    mgr.update();
    const badges = () => [...container.querySelectorAll<HTMLElement>('.skyweavejs-hotspot-cluster')].filter((b) => b.style.display !== 'none');
    expect(badges()).toHaveLength(0);
    mgr.add(hs('c', 0.5));
    mgr.update();
    expect(badges().map((b) => b.textContent)).toEqual(['2']);
    mgr.updatePosition('b', { hlookat: 0.2, vlookat: 0 });
    mgr.update();
    expect(badges().map((b) => b.textContent)).toEqual(['3']);
    mgr.remove('c');
    mgr.update();
    expect(badges().map((b) => b.textContent)).toEqual(['2']);
    expect(mgr.getElement('a')!.style.display).toBe('none');
  });
});

describe('HotspotManager activation', () => {
  it('dispatches by type after onClick, and only Enter or Space activate from the keyboard', () => {
    const { mgr } = setup();
    const calls: string[] = [];
    mgr.setEvents({ onClick: (h) => calls.push(`click:${h.id}`), onNavigate: (id) => calls.push(`nav:${id}`) });
    mgr.add(hs('n', 0, 0, { type: 'nav', targetSceneId: 's2' }));
    mgr.getElement('n')!.click();
    mgr.getElement('n')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    mgr.getElement('n')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    expect(calls).toEqual(['click:n', 'nav:s2', 'click:n', 'nav:s2']);
  });

  it('opens http links itself unless the host did, and refuses other schemes', () => {
    const { mgr } = setup();
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    mgr.add(hs('u', 0, 0, { type: 'url', url: 'https://example.com/' }));
    mgr.add(hs('bad', 0, 0, { type: 'url', url: 'javascript:alert(1)' }));
    mgr.getElement('u')!.click();
    expect(open).toHaveBeenCalledWith('https://example.com/', '_blank', 'noopener,noreferrer');
    mgr.getElement('bad')!.click();
    expect(open).toHaveBeenCalledTimes(1);
    mgr.setEvents({ onUrlOpen: () => true });
    mgr.getElement('u')!.click();
    expect(open).toHaveBeenCalledTimes(1);
  });

  it('shows the card for info hotspots; clear closes it but keeps media windows', () => {
    const { mgr, container } = setup();
    mgr.add(hs('i', 0, 0, { title: 'Card' }));
    mgr.add(hs('m', 0, 0, { type: 'media', mediaType: 'audio', src: 'a.wav' }));
    mgr.getElement('i')!.click();
    mgr.getElement('m')!.click();
    expect(mgr.infoCard.isOpen()).toBe(true);
    expect(container.querySelectorAll('.skyweavejs-window-layer')).toHaveLength(1);
    mgr.clear();
    expect(mgr.infoCard.isOpen()).toBe(false);
    expect(container.querySelectorAll('.skyweavejs-window-layer')).toHaveLength(1);
    mgr.closePopup();
    expect(container.querySelectorAll('.skyweavejs-window-layer')).toHaveLength(0);
  });

  it('hides the whole layer without touching the hotspots', () => {
    const { mgr, container } = setup();
    mgr.add(hs('a', 0));
    mgr.update();
    mgr.setVisible(false);
    expect(container.querySelector<HTMLElement>('.skyweavejs-hotspots')!.style.display).toBe('none');
    expect(mgr.getElement('a')!.style.display).toBe('block');
  });
});
