// SVG files and markup becoming custom hotspot shapes, run in Chromium on the editor's own modules
// (served from source by Vite): only a real browser parses SVG and runs what survives faithfully.
import { createServer } from 'node:http';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useSourceServer } from './lib/harness.mjs';

const env = useSourceServer();
let page;
const errors = [];

/** One editor page for every test of this file, opened by the first. */
async function openPage() {
  if (page) return;
  page = await env.browser.context.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  // The first load builds the editor from source, slow on a busy machine.
  await page.goto(`${env.base}/index.html`, { timeout: 120000 });
}

/** normalizeSvgFile in the page: the result, and the root's attributes as parsed back. */
async function normalize(text) {
  await openPage();
  return page.evaluate(async (text) => {
    const { normalizeSvgFile } = await import('/editor/hotspots/normalizeSvgFile.ts');
    const out = normalizeSvgFile(text);
    if ('error' in out) return out;
    const root = new DOMParser().parseFromString(out.svg, 'image/svg+xml').documentElement;
    return {
      svg: out.svg,
      attrs: Array.from(root.attributes).filter((a) => a.name !== 'xmlns').map((a) => [a.name, a.value]),
      children: Array.from(root.children).map((c) => c.localName),
    };
  }, text);
}

const SVG = 'xmlns="http://www.w3.org/2000/svg"';
const rootAttrs = (viewBox) => [
  ['width', '40'],
  ['height', '40'],
  ['viewBox', viewBox],
  ['preserveAspectRatio', 'xMidYMid meet'],
  ['fill', 'currentColor'],
];

test('an SVG file becomes a 40 × 40 shape with its own view box, or a clear refusal', async () => {
  const cases = [
    ['a view box is kept', `<svg ${SVG} viewBox=" 0 0 24 24 " width="24" class="x" style="color:red"><path d="M0 0h4"/><circle r="2"/></svg>`, '0 0 24 24', ['path', 'circle']],
    ['width and height with a unit make the view box', `<svg ${SVG} width="100px" height="50"><rect width="5" height="5"/></svg>`, '0 0 100 50', ['rect']],
    ['neither gives the shape box', `<svg ${SVG} width="auto"><rect width="5" height="5"/></svg>`, '0 0 40 40', ['rect']],
    ['a quote in the view box stays inside the value', `<svg ${SVG} viewBox='0 0 1 1" onload="window.__ran=1'><g/></svg>`, '0 0 1 1" onload="window.__ran=1', ['g']],
  ];
  for (const [name, text, viewBox, children] of cases) {
    const out = await normalize(text);
    assert.deepEqual(out.attrs, rootAttrs(viewBox), name);
    assert.deepEqual(out.children, children, name);
  }
  assert.deepEqual(await normalize('<html><body>no</body></html>'), { error: 'SVG 要素が見つかりませんでした' });
  assert.deepEqual(await normalize(`<svg ${SVG}><g></svg>`), { error: 'SVG のパースに失敗しました' });
});

// Each entry hides something active; `keep` must survive to show the drawing is not thrown away.
const HOSTILE = [
  ['foreignObject with an iframe', `<foreignObject width="40" height="40"><iframe xmlns="http://www.w3.org/1999/xhtml" srcdoc="&lt;script&gt;parent.__ran='fo'&lt;/script&gt;"/></foreignObject>`],
  // Empty elements the HTML parser keeps open: the drawing after them must not go with them.
  ['foreignObject with an empty iframe of the SVG namespace', `<foreignObject width="40" height="40"><iframe src="javascript:window.__ran='fo2'"/></foreignObject>`],
  ['HTML names inside the drawing', `<p/><title><textarea/></title>`],
  ['javascript: link', `<a href="javascript:window.__ran='a'"><circle r="3"/></a>`],
  ['set rewriting an href', `<a href="#k"><set attributeName="href" to="javascript:window.__ran='set'" begin="0s"/><rect width="3" height="3"/></a>`],
  ['script of another namespace', `<html:script xmlns:html="http://www.w3.org/1999/xhtml">window.__ran='html'</html:script>`],
  ['script with an xlink source', `<script xlink:href="data:text/javascript,window.__ran='x'" xmlns:xlink="http://www.w3.org/1999/xlink"/>`],
  ['outside use', `<use href="https://example.invalid/s.svg#a"/><use xlink:href="data:image/svg+xml,%3Csvg/%3E" xmlns:xlink="http://www.w3.org/1999/xlink"/>`],
  ['style element', `<style>* { background: red !important; } @import url(https://example.invalid/a.css);</style>`],
  ['upper-case handler', `<rect ONCLICK="window.__ran='click'" OnMouseOver="window.__ran='over'" width="4" height="4"/>`],
  ['style attribute and outside paint', `<rect style="fill:url(https://example.invalid/p)" stroke="url(https://example.invalid/q)" width="4" height="4"/>`],
  ['image and animation', `<image href="https://example.invalid/i.png"/><animate attributeName="href" values="javascript:alert(1)"/>`],
];
const BAD = [/foreignObject/i, /iframe/i, /javascript:/i, /<set\b/i, /script/i, /<use\b/i, /<style/i, /\bon[a-z]+=/i, /style=/i, /example\.invalid/, /<image\b/i, /<animate/i, /data:/i];

test('hostile markup loses everything active through the one cleaning, on every way in', async () => {
  await openPage();
  const outcome = await page.evaluate(async ({ cases, svgNs }) => {
    const { sanitizeShapeSvg } = await import('/project/sanitize.ts');
    const { normalizeSvgFile } = await import('/editor/hotspots/normalizeSvgFile.ts');
    const out = [];
    for (const [name, inner] of cases) {
      const whole = `<svg ${svgNs} xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 40 40" onload="window.__ran='root'">${inner}<circle class="keep" r="1"/></svg>`;
      const file = normalizeSvgFile(whole);
      for (const [way, markup] of [['library', sanitizeShapeSvg(whole)], ['file', file.svg ?? null]]) {
        const host = document.createElement('div');
        host.innerHTML = markup ?? '';
        document.body.appendChild(host);
        out.push({ name, way, markup, styles: host.querySelectorAll('style').length, kept: host.querySelectorAll('.keep').length });
      }
    }
    await new Promise((r) => setTimeout(r, 300));
    for (const el of document.querySelectorAll('rect, circle, a')) el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    for (const el of document.querySelectorAll('rect')) el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    await new Promise((r) => setTimeout(r, 100));
    return { out, ran: window.__ran ?? null, bodyBg: getComputedStyle(document.body).backgroundColor };
  }, { cases: HOSTILE, svgNs: SVG });
  for (const { name, way, markup, styles, kept } of outcome.out) {
    assert.ok(markup && markup.startsWith('<svg'), `${name} (${way}): still a shape`);
    for (const bad of BAD) assert.doesNotMatch(markup, bad, `${name} (${way})`);
    assert.equal(styles, 0, `${name} (${way}): no style element`);
    assert.equal(kept, 1, `${name} (${way}): the drawing stays`);
  }
  assert.equal(outcome.ran, null);
  assert.notEqual(outcome.bodyBg, 'rgb(255, 0, 0)');
  assert.deepEqual(errors, []);
});

test('hand-written shape markup that is not XML is cleaned as the HTML parser reads it', async () => {
  await openPage();
  // [markup, whether the drawing marked "keep" survives; null where the HTML reading itself loses it]
  const cases = [
    [`<circle class=keep r=3 onclick="window.__ran='html1'">`, true],
    [`<rect width=4 height=4 style=fill:red ONCLICK=window.__ran='html2'><circle class=keep r=1>`, true],
    [`<foreignObject><iframe srcdoc="<script>parent.__ran='html3'</script>"></foreignObject><circle class=keep r=1>`, null],
  ];
  const out = await page.evaluate(async (cases) => {
    const { parseSvgNodes, sanitizeSvgMarkup } = await import('/runtime/components/sanitize.ts');
    const res = cases.map(([markup]) => {
      const clean = sanitizeSvgMarkup(markup);
      const host = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      for (const node of parseSvgNodes(clean)) host.appendChild(node);
      document.body.appendChild(host);
      for (const el of host.querySelectorAll('*')) el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      return { clean, kept: host.querySelectorAll('.keep').length };
    });
    await new Promise((r) => setTimeout(r, 200));
    return { res, ran: window.__ran ?? null };
  }, cases);
  cases.forEach(([markup, keeps], i) => {
    const { clean, kept } = out.res[i];
    for (const bad of BAD) assert.doesNotMatch(clean, bad, markup);
    if (keeps !== null) assert.equal(kept, 1, `${markup}: the drawing stays`);
  });
  assert.equal(out.ran, null);
});

test('a document shape carrying a style element is merged into the library without it', async () => {
  await openPage();
  const merged = await page.evaluate(async () => {
    // The editor page is running, so its store set is the active one.
    const { useLibraryStore } = await import('/stores/library.ts');
    const lib = useLibraryStore();
    await lib.mergeFromProjectData([{ id: 'custom_s', name: 'S', svg: '<svg xmlns="http://www.w3.org/2000/svg"><style>*{display:none}</style><rect width="4" height="4"/></svg>' }], []);
    return lib.customShapes.map((s) => s.svg);
  });
  assert.equal(merged.length, 1);
  assert.doesNotMatch(merged[0], /style/);
  assert.match(merged[0], /<rect/);
});

test('a CSS escape cannot smuggle an outside address into a shape; a reference inside the drawing stays', async () => {
  await openPage();
  const hits = [];
  const listener = createServer((req, res) => {
    hits.push(req.url);
    res.end();
  });
  await new Promise((r) => listener.listen(0, '127.0.0.1', r));
  const at = `http://127.0.0.1:${listener.address().port}`;
  try {
    // [attribute, value]: every one would load from the listener if it stood.
    const outside = [
      ['fill', `\\75 rl(${at}/fill)`],
      ['mask', `\\75 rl(${at}/mask#m)`],
      ['filter', `u\\72l(${at}/filter#f)`],
      ['stroke', `\\000075\\000072\\00006c(${at}/stroke)`],
      ['clip-path', `\\u\\r\\l(${at}/clip#c)`],
      ['fill', `&#92;75 rl(${at}/entity)`],
      ['mask', `image-set('${at}/set.png' 1x)`],
      ['marker-start', `url(${at}/marker#m)`],
    ];
    const inner =
      '<defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient><clipPath id="c"><rect width="9" height="9"/></clipPath></defs>' +
      outside.map(([name, value], i) => `<rect class="bad${i}" width="4" height="4" ${name}="${value}"/>`).join('') +
      `<rect class="keep" width="4" height="4" fill="url(#g)" clip-path="url('#c')"/>`;
    const whole = `<svg ${SVG} viewBox="0 0 40 40">${inner}</svg>`;
    const out = await page.evaluate(async ({ whole, inner }) => {
      const { sanitizeShapeSvg } = await import('/project/sanitize.ts');
      const { normalizeSvgFile } = await import('/editor/hotspots/normalizeSvgFile.ts');
      const { createHotspotElement, setCustomShapes } = await import('/runtime/index.ts');
      const ways = { library: sanitizeShapeSvg(whole), file: normalizeSvgFile(whole).svg ?? null };
      for (const markup of Object.values(ways)) {
        const host = document.createElement('div');
        host.innerHTML = markup ?? '';
        document.body.appendChild(host);
      }
      // The runtime's registry cleans what it is handed, and draws it on a hotspot.
      setCustomShapes([{ id: 'custom_esc', svg: inner }]);
      const el = createHotspotElement({ id: 'h', type: 'nav', position: { hlookat: 0, vlookat: 0 }, visual: { shape: 'custom_esc' } });
      document.body.appendChild(el);
      ways.runtime = el.querySelector('svg').innerHTML;
      await new Promise((r) => setTimeout(r, 500));
      const keep = [...document.querySelectorAll('rect.keep')].map((r) => [r.getAttribute('fill'), r.getAttribute('clip-path')]);
      return { ways, keep };
    }, { whole, inner });
    for (const [way, markup] of Object.entries(out.ways)) {
      assert.ok(markup, `${way}: still a shape`);
      assert.doesNotMatch(markup, /127\.0\.0\.1|\\/, way);
      assert.match(markup, /class="bad7"/, `${way}: the element stays without its attribute`);
    }
    assert.deepEqual(out.keep, Array(3).fill(['url(#g)', "url('#c')"]));
    await page.waitForTimeout(300);
    assert.deepEqual(hits, []);
  } finally {
    listener.close();
  }
});
