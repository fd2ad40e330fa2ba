import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildHtmlTemplate, type HtmlTemplateOptions } from './htmlTemplate';
import { buildSinglefileHtml, embedAssets, fillTemplate, guessMime, safeJsonForHtml } from './singleFile';
import type { ExportBuildResult } from './types';

const SLOT_FIXTURE: { values: Array<{ text: string }> } = JSON.parse(
  readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/page-template-slots.json'), 'utf8'),
);

describe('guessMime', () => {
  it.each([
    ['a.PNG', 'image/png'],
    ['b.jpeg', 'image/jpeg'],
    ['c.JPG', 'image/jpeg'],
    ['d.heif', 'image/heic'],
    ['e.htm', 'text/html'],
    ['f.weba', 'audio/webm'],
    ['g.webm', 'video/webm'],
    ['h.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
    ['i.doc', 'application/msword'],
    ['png', 'application/octet-stream'],
    ['archive.tar.gz', 'application/octet-stream'],
  ])('%s → %s', (name, mime) => expect(guessMime(name)).toBe(mime));
});

describe('safeJsonForHtml', () => {
  it('escapes what could end the script element or break its line, and nothing else', () => {
    const json = JSON.stringify({ html: '</script><b>&', sep: 'a\u2028b\u2029c' });
    const safe = safeJsonForHtml(json);
    expect(safe).not.toMatch(/[<\u2028\u2029]/);
    expect(safe).toContain('\\u003c/script>\\u003cb>&');
    expect(JSON.parse(safe)).toEqual(JSON.parse(json));
  });
});

describe('fillTemplate', () => {
  const values = { tourJson: '{"a":"$&$1"}', skinCss: '{{RUNTIME_TAG}}', runtimeTag: "<script>x.replace(/a/, '$`')</script>" };

  it('fills each slot once where it stands and inserts the values literally', () => {
    const page = fillTemplate('{{RUNTIME_TAG}}|{{TOUR_JSON}}|{{SKIN_CSS}}|{{UNKNOWN}}{{', values);
    expect(page).toBe(`<script>x.replace(/a/, '$\`')</script>|{"a":"$&$1"}|{{RUNTIME_TAG}}|{{UNKNOWN}}{{`);
  });

  it.each([
    ['one slot', '<script>t={{TOUR_JSON}}</script>', '<script>t={"a":"$&$1"}</script>'],
    ['only the skin', '<style>{{SKIN_CSS}}</style>', '<style>{{RUNTIME_TAG}}</style>'],
    ['no slots', '<html></html>', '<html></html>'],
    ['a slot twice', '{{TOUR_JSON}}|{{SKIN_CSS}}|{{TOUR_JSON}}', '{"a":"$&$1"}|{{RUNTIME_TAG}}|{"a":"$&$1"}'],
  ])('fills a template with %s as it stands', (_name, template, page) => {
    expect(fillTemplate(template, values)).toBe(page);
  });
});

describe('a project text in the page', () => {
  const tour = { scenes: [{ title: '" onanimationstart="window.__hostile=1' }] };
  const built = (htmlTemplate: string) =>
    ({ plainTourJson: JSON.stringify(tour), skinCss: 'SKIN{}', htmlTemplate, assets: [] }) as unknown as ExportBuildResult;
  const base: HtmlTemplateOptions = { title: 'Tour', language: 'en', passwordProtected: false, autoStart: true };
  const read: Record<string, [(text: string) => Partial<HtmlTemplateOptions>, (doc: Document) => string | null | undefined]> = {
    title: [(text) => ({ title: text }), (doc) => doc.title],
    shapeStyle: [(text) => ({ shapeStyle: text }), (doc) => doc.documentElement.getAttribute('data-pano-shape')],
    preloadImageHref: [(text) => ({ preloadImageHref: text }), (doc) => doc.querySelector('link[rel=preload]')?.getAttribute('href')],
    themeColor: [(text) => ({ pwa: { themeColor: text } }), (doc) => doc.querySelector('meta[name=theme-color]')?.getAttribute('content')],
  };
  const cases = Object.keys(read).flatMap((field) => SLOT_FIXTURE.values.map(({ text }) => [field, text] as const));

  it.each(cases)('%s %j stays the project text, and each slot is filled once', async (field, text) => {
    const [option, readBack] = read[field];
    const template = buildHtmlTemplate({ ...base, ...option(text) });
    const page = await buildSinglefileHtml(built(template), undefined, 'window.__runtime=1');
    const doc = new DOMParser().parseFromString(page, 'text/html');
    expect(readBack(doc)).toBe(text);
    expect(page.split(safeJsonForHtml(JSON.stringify(tour))).length - 1).toBe(1);
    expect(page.split('SKIN{}').length - 1).toBe(1);
    expect(page.split('<script>window.__runtime=1</script>').length - 1).toBe(1);
    expect(doc.documentElement.getAttributeNames().filter((name) => name.startsWith('on'))).toEqual([]);
  });
});

describe('embedAssets', () => {
  it('replaces every exported path by its data address, a path that begins another one included', () => {
    const doc = JSON.stringify({
      url: 'images/a_My_Pano.PNG',
      again: 'images/a_My_Pano.PNG',
      longer: 'images/a_My_Pano.PNG.jpg',
      rich: '<img src="images/a_My_Pano.PNG">',
      other: 'images/zz_unknown.jpg',
    });
    const out = JSON.parse(
      embedAssets(doc, [
        { id: 'a', fileName: 'My Pano.PNG', dataBase64: 'QUFB' },
        { id: 'a', fileName: 'My Pano.PNG.jpg', dataBase64: 'QkJC' },
      ]),
    );
    expect(out).toEqual({
      url: 'data:image/png;base64,QUFB',
      again: 'data:image/png;base64,QUFB',
      longer: 'data:image/jpeg;base64,QkJC',
      rich: '<img src="data:image/png;base64,QUFB">',
      other: 'images/zz_unknown.jpg',
    });
  });

  it('leaves a document without assets as it is, and never reads a path inside inserted data', () => {
    expect(embedAssets('{"x":1}', [])).toBe('{"x":1}');
    // Base64 text can spell a path; it is inserted once and not scanned again.
    const out = embedAssets('"images/a_x.png"', [{ id: 'a', fileName: 'x.png', dataBase64: 'images/a_x.png' }]);
    expect(out).toBe('"data:image/png;base64,images/a_x.png"');
  });
});
