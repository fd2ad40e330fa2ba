import { afterEach, describe, expect, it } from 'vitest';
import { InfoCard } from './infocard/InfoCard';
import { PopupSystem } from './popup/PopupSystem';
import { LayoutManager } from './layout/LayoutManager';
import { createHotspotElement } from './hotspots/elements';

// Author markup with a link to a page of the tour's own site and one to the web.
const MARKUP = '<p><a href="images/e1_evil.html">own</a> <a href="https://example.com/">web</a></p>';
const at = { hlookat: 0, vlookat: 0 };

afterEach(() => document.body.replaceChildren());

describe('links in author markup', () => {
  it.each<[string, (c: HTMLElement) => void]>([
    ['information card', (c) => new InfoCard(c).show({ id: 'i', type: 'info', position: at, content: MARKUP })],
    ['window', (c) => void new PopupSystem(c).show('T', MARKUP)],
    ['widget', (c) => new LayoutManager(c).applyLayout({ widgets: [{ id: 'w', type: 'text', anchor: 'top', content: MARKUP }] })],
    ['hotspot title', (c) => c.appendChild(createHotspotElement({ id: 'n', type: 'nav', position: at, titleHtml: MARKUP }))],
    [
      'element the page builds',
      (c) => {
        const createElement = () => Object.assign(document.createElement('div'), { innerHTML: MARKUP });
        c.appendChild(createHotspotElement({ id: 'c', type: 'custom', position: at, createElement }));
      },
    ],
  ])('%s: the own page loses its address, the web link opens apart', (_what, render) => {
    const container = document.body.appendChild(document.createElement('div'));
    render(container);
    const links = Array.from(container.querySelectorAll('a')).map((a) => [a.textContent, a.getAttribute('href'), a.getAttribute('target'), a.getAttribute('rel')]);
    expect(links).toEqual([
      ['own', null, null, null],
      ['web', 'https://example.com/', '_blank', 'noopener noreferrer'],
    ]);
  });
});
