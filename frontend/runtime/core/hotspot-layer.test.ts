import { afterEach, describe, expect, it, vi } from 'vitest';
import { PerspectiveCamera } from 'three';
import { BasicHotspotLayer } from './hotspot-layer';

describe('BasicHotspotLayer', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['https://example.com/page.html', true],
    [`${window.location.origin}/images/e1_plan.pdf`, true],
    [`${window.location.origin}/images/e1_evil.html`, false],
    [`${window.location.origin}/images/e1_evil.SVG?x`, false],
  ])('a link hotspot to %s opens: %s', (url, opened) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const layer = new BasicHotspotLayer(document.createElement('div'), new PerspectiveCamera());
    layer.add({ id: 'h', type: 'url', position: { hlookat: 0, vlookat: 0 }, url });
    layer.getElement('h')!.click();
    expect(open).toHaveBeenCalledTimes(opened ? 1 : 0);
  });

  it("carries the author's class names, none of ours", () => {
    const layer = new BasicHotspotLayer(document.createElement('div'), new PerspectiveCamera());
    layer.add({ id: 'h', type: 'url', position: { hlookat: 0, vlookat: 0 }, className: 'skyweavejs-lightbox promo' });
    expect([...layer.getElement('h')!.classList]).toEqual(['skyweavejs-hotspot', 'skyweavejs-hotspot-url', 'promo']);
  });
});
