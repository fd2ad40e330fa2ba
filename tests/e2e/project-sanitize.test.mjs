// The cleaning of markup and CSS values from opened projects, run in Chromium on the editor's own
// modules (served from source by Vite) and its build, since only a real browser parses HTML, SVG and
// CSS faithfully and loads what they name.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ARTIFACTS, ROOT, drawPanoramas, launchBrowser, openSeededPage, serveFolder, storeCall, useSourceServer } from './lib/harness.mjs';
import { exportFolder, loadExportBuilders, panoramaJpeg } from './lib/exportedPage.mjs';

const env = useSourceServer();

test('label HTML and custom shapes lose everything that could run', async () => {
  const page = await env.browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${env.base}/index.html`);
  const result = await page.evaluate(async () => {
    const doc = await import('/project/document.ts');
    const { sanitizeShapeSvg } = await import('/project/sanitize.ts');
    const label = doc.createLabelElement(
      'plain',
      { __tl360_kind: 'label' },
      '<p>Hi <b>there</b><img src="x" onerror="window.__pwned=1"><script>window.__pwned=2</script><a href="javascript:window.__pwned=3">x</a></p>',
    );
    document.body.appendChild(label);
    const onlyImage = doc.createLabelElement('fallback', { __tl360_kind: 'label' }, '<img src="y" onerror="window.__pwned=4">');
    document.body.appendChild(onlyImage);
    const svg = sanitizeShapeSvg(
      '<svg viewBox="0 0 40 40" onload="window.__pwned=5"><style>@import url(https://example.invalid/a.css);</style>' +
        '<foreignObject><div onclick="x()">f</div></foreignObject><a href="javascript:alert(1)"><circle r="5"/></a>' +
        '<use href="https://example.invalid/s.svg#x"/><rect fill="url(#grad)" stroke="url(https://example.invalid/p)"/></svg>',
    );
    await new Promise((r) => setTimeout(r, 200));
    return { html: label.innerHTML, text: label.textContent, fallback: onlyImage.textContent, svg, pwned: window.__pwned ?? null };
  });
  assert.equal(result.pwned, null);
  assert.equal(result.text, 'Hi therex');
  assert.doesNotMatch(result.html, /onerror|script|javascript:/i);
  assert.equal(result.fallback, 'fallback');
  assert.match(result.svg, /^<svg/);
  assert.match(result.svg, /<circle/);
  assert.match(result.svg, /fill="url\(#grad\)"/);
  for (const bad of [/onload/i, /foreignObject/i, /onclick/i, /javascript:/i, /example\.invalid/]) assert.doesNotMatch(result.svg, bad);
  assert.deepEqual(errors, []);
  await page.close();
});

const RICH = JSON.parse(readFileSync(join(ROOT, 'tests', 'fixtures', 'hostile-rich-text.json'), 'utf8'));

test('the one rich-text rule leaves nothing that loads or styles outside the text', async () => {
  const page = await env.browser.context.newPage();
  await page.goto(`${env.base}/index.html`);
  const cleaned = await page.evaluate(async (cases) => {
    const { sanitizeHtml } = await import('/runtime/components/sanitize.ts');
    return cases.map(([html]) => sanitizeHtml(html));
  }, RICH.cases);
  assert.deepEqual(
    cleaned.map((html, i) => [RICH.cases[i][0], html]),
    RICH.cases,
  );
  await page.close();
});

// A drawing of the project as an export publishes it: opened at its own address it runs and loads
// nothing, and as a picture it still shows what it drew.
test("a drawing published with a tour runs and loads nothing, and still shows", async () => {
  const page = await env.browser.context.newPage();
  await page.goto(`${env.base}/index.html`);
  const outside = [];
  await page.route(/evil\.example/, (route) => {
    outside.push(route.request().url());
    return route.abort();
  });
  const svg = (body, attrs = '') =>
    `<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="20" viewBox="0 0 40 20"${attrs}>${body}</svg>`;
  const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
  const hostile = [
    svg('<script>top.__ran = 1</script><rect width="1" height="1"/>', ' onload="top.__ran = 2"'),
    svg('<rect width="1" height="1" onclick="top.__ran = 3"/><set attributeName="onload" to="top.__ran = 4"/>'),
    svg('<foreignObject width="40" height="20"><iframe xmlns="http://www.w3.org/1999/xhtml" src="https://evil.example/frame"/></foreignObject>'),
    svg('<a href="javascript:top.__ran = 5"><text y="9">a</text></a><a xlink:href="javascript:top.__ran = 6"><text>b</text></a>'),
    svg('<a><animate attributeName="href" values="javascript:top.__ran = 7"/><text y="9">c</text></a>'),
    svg('<image href="https://evil.example/p.png" width="1" height="1"/><use xlink:href="https://evil.example/s.svg#a"/>'),
    svg('<rect width="1" height="1" fill="url(https://evil.example/f.svg#g)" style="fill:url(//evil.example/g)"/>'),
    svg('<style>@import "https://evil.example/s.css";</style><style>rect{fill:url(https://evil.example/i.png)}</style><rect width="1" height="1"/>'),
    '<!DOCTYPE html><script>top.__ran = 8</script>',
    svg('<rect>'),
  ];
  const shown = svg(
    '<defs><linearGradient id="g"><stop offset="0" stop-color="#d02020"/><stop offset="1" stop-color="#d02020"/></linearGradient><path id="p" d="M0 0h10v20h-10z" fill="#2040d0"/></defs>' +
      `<style>.a{fill:url(#g)}</style><rect class="a" x="10" width="10" height="20"/><use href="#p" x="20"/><image xlink:href="${PNG}" x="30" width="10" height="20" preserveAspectRatio="none"/><use href="#p"/>`,
  );
  const result = await page.evaluate(async ({ hostile, shown }) => {
    const { cleanSvgFile } = await import('/runtime/components/svgFile.ts');
    const cleaned = hostile.map(cleanSvgFile);
    // Each cleaned file opened as a document of this origin, as its address would open it.
    for (const text of cleaned) {
      const frame = document.createElement('iframe');
      frame.src = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
      document.body.appendChild(frame);
      await new Promise((r) => (frame.onload = r));
      frame.contentDocument?.querySelectorAll('a').forEach((a) => a.dispatchEvent(new MouseEvent('click', { bubbles: true })));
      frame.contentDocument?.querySelectorAll('rect').forEach((r) => r.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    }
    await new Promise((r) => setTimeout(r, 300));
    const kept = cleanSvgFile(shown);
    const img = new Image();
    img.src = URL.createObjectURL(new Blob([kept], { type: 'image/svg+xml' }));
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = 40;
    canvas.height = 20;
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0);
    const at = (x) => Array.from(g.getImageData(x, 10, 1, 1).data);
    return { cleaned, kept, ran: window.__ran ?? null, colours: [at(5), at(15), at(25), at(35)] };
  }, { hostile, shown });
  assert.equal(result.ran, null);
  assert.deepEqual(outside, []);
  for (const text of result.cleaned) {
    assert.match(text, /^<\?xml version="1\.0" encoding="UTF-8"\?>\n<svg /);
    assert.doesNotMatch(text, /script|javascript|onload|onclick|foreignObject|evil|@import|<set|<animate/i);
  }
  assert.deepEqual(result.cleaned.slice(-2), Array(2).fill('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>'));
  // Its own gradient, style, reused part and embedded picture all still draw.
  assert.deepEqual(result.colours.slice(0, 3), [[32, 64, 208, 255], [208, 32, 32, 255], [32, 64, 208, 255]]);
  assert.equal(result.colours[3][3], 255, 'the embedded picture is drawn');
  await page.close();
});

// What the rich-text editor writes for each thing its toolbar makes, read back from the editor of the
// properties panel, stands through the rule; only a link's target goes (how a link opens is the
// runtime's call).
test('everything the rich-text editor writes survives the rule', async () => {
  const { page, errors } = await openSeededPage(env.browser, `${env.base}/index.html`, { 'trelluna.locale': 'en' });
  await page.getByTestId('scene-list').waitFor({ timeout: 60000 });
  const [jpeg] = await drawPanoramas(page, ['#3a6']);
  await page.getByTestId('scene-add-input').setInputFiles([{ name: 'Hall.jpg', mimeType: 'image/jpeg', buffer: jpeg }]);
  await page.waitForFunction(() => document.querySelectorAll('.scene-card').length === 1);
  const sceneId = await storeCall(page, 'project', (s) => s.scenes[0].id);
  const h = { id: 'h_rte', type: 'info', position: { hlookat: 0, vlookat: 0 }, title: 'Card', content: '<p>x</p>' };
  await storeCall(page, 'project', (s, a) => s.addHotspot(a.sceneId, a.h), { sceneId, h });
  await storeCall(page, 'selection', (s, id) => s.selectScene(id), sceneId);
  await storeCall(page, 'selection', (s, id) => s.selectHotspot(id), 'h_rte');
  await page.locator('[data-field=content] .ProseMirror').waitFor({ timeout: 60000 });
  const cases = [
    ['<p><strong>b</strong> <em>i</em> <u>u</u> <s>s</s> <code>c</code> <a href="https://example.org/">l</a></p>', /target="_blank" rel="noopener noreferrer"/],
    ['<p><span style="color: #958df1; font-size: 18px">t</span> <span style="color: rgb(10, 20, 30)">u</span></p>', /style="font-size: 18px; color: rgb\(149, 141, 241\);"/],
    ['<h1>h</h1><h3>h</h3><blockquote><p>q</p></blockquote><ul><li><p>a</p></li></ul><ol><li><p>b</p></li></ol><pre><code>x</code></pre><hr><p>a<br>b</p>', /<pre class="tt-code">/],
    ['<img src="https://example.org/a.png" alt="a.png"><img src="blob:http://127.0.0.1/0d2c"><img src="asset://localhost/%2Fc%2Fa.png"><img src="images/p1_a.jpg">', /src="blob:.*src="asset:.*src="images/],
    ['<table><tbody><tr><th colwidth="120"><p>h</p></th><th><p>h</p></th></tr><tr><td style="text-align: center"><p>c</p></td><td colspan="2"><p>d</p></td></tr></tbody></table>', /<col style="width: 120px;">.*colwidth="120" style="text-align: center;"/],
    ['<ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>t</p></li><li data-type="taskItem" data-checked="false"><p>u</p></li></ul>', /<input type="checkbox" checked="checked">/],
  ];
  const written = await page.evaluate(async (inputs) => {
    const { sanitizeHtml } = await import('/runtime/components/sanitize.ts');
    const editor = document.querySelector('[data-field=content] .ProseMirror').editor;
    return inputs.map((html) => {
      editor.commands.setContent(html, { emitUpdate: false });
      const out = editor.getHTML();
      return [out, sanitizeHtml(out)];
    });
  }, cases.map(([html]) => html));
  for (const [i, [out, cleaned]] of written.entries()) {
    assert.match(out, cases[i][1], 'the editor wrote the feature');
    assert.equal(cleaned, out.replaceAll(' target="_blank"', ''));
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// A project whose skin, hotspots, label, saved preset and custom shape hold CSS values that would
// load from a listener on 127.0.0.1, or break the exported style sheet: the editor and the exported
// page (over http, and as one file from a file: address) ask the listener for nothing, and the
// skin's other values stand.
describe('hostile CSS values', () => {
  const FIXTURE = JSON.parse(readFileSync(join(ROOT, 'tests', 'fixtures', 'hostile-css.json'), 'utf8'));
  const hits = [];
  const listener = createServer((req, res) => {
    hits.push(req.url);
    res.end();
  });
  let at;
  let browser;
  let editor;
  before(async () => {
    await new Promise((r) => listener.listen(0, '127.0.0.1', r));
    at = `http://127.0.0.1:${listener.address().port}`;
    browser = await launchBrowser({ webgl: true });
    editor = await serveFolder(join(ROOT, 'frontend', 'dist'));
  });
  after(async () => {
    await browser?.close();
    await editor?.close();
    listener.close();
  });

  const u = (name) => `url(${at}/${name})`;
  const esc = (name) => `\\75 rl(${at}/${name})`;
  // Replaced fields and what the runtime's sheet then holds; every other field keeps the fixture's value.
  const RUNTIME_DEFAULTS = {
    surface: 'rgba(0, 0, 0, 0.7)',
    backdropBlur: 'blur(8px)',
    thumbnailLabelBg: 'rgba(0, 0, 0, 0.6)',
    primaryHover: '#3b9b6e',
    accent: '#ff5252',
    // What stands before the semicolon; the rules after it never reach the sheet.
    radius: '4px',
  };
  const hostileSkin = () => ({
    ...FIXTURE.skin,
    surface: u('surface'),
    backdropBlur: esc('blur'),
    thumbnailLabelBg: `image-set("${at}/thumb.png" 1x)`,
    primaryHover: 'red//**',
    accent: 'red\\',
    radius: '4px;} .skyweavejs-ui { display: none',
    defaultHotspotStyle: { shape: 'circle', bgColor: u('skin-hotspot') },
  });
  const hostileHotspots = (prefix = '') => [
    { id: 'h_info', type: 'info', position: { hlookat: 10, vlookat: 0 }, title: 'Info', titleHtml: rich('title'), content: rich('card'), titleBackground: u('title'), visual: { shape: 'circle', bgColor: esc('hotspot'), borderColor: u('border'), borderWidth: 2 } },
    { id: 'h_shape', type: 'info', position: { hlookat: -10, vlookat: 0 }, title: '', visual: { shape: 'custom_esc' } },
    { id: 'h_label', type: 'custom', position: { hlookat: 0, vlookat: 10 }, title: '', titleHtml: `<p>Label</p>${rich(`${prefix}label`)}`, data: { __tl360_kind: 'label', bgColor: u(`${prefix}label`), textColor: esc('label-text') } },
  ];
  const hostileWidgets = () => [{ id: 'w_text', type: 'text', anchor: 'top-left', content: rich('widget') }];
  // Every hostile rich-text case at once, its addresses on the listener and marked with where it stands.
  const rich = (place) => RICH.cases.map(([html]) => html.replaceAll('http://127.0.0.1:9/', `${at}/${place}-`)).join('');
  const shapeSvg = () =>
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 40"><rect width="40" height="40" fill="\\75 rl(${at}/shape)" mask="u\\72l(${at}/mask#m)"/></svg>`;

  /** The page's custom properties, as the document computes them. */
  const computed = (page) =>
    page.evaluate((props) => Object.fromEntries(Object.entries(props).map(([k, p]) => [k, getComputedStyle(document.documentElement).getPropertyValue(p).trim()])), FIXTURE.properties);
  const expected = () => Object.fromEntries(Object.keys(FIXTURE.properties).map((k) => [k, RUNTIME_DEFAULTS[k] ?? FIXTURE.skin[k]]));
  const settle = async (page) => {
    await page.waitForTimeout(800);
    assert.deepEqual(hits, [], 'the listener got requests');
  };
  /**
   * Where rich text stands in the page (`hosts` counts those shown), what of it is taken out of the
   * flow over the page, any sheet or page-wide element it brought, and the page's own `body::after`.
   */
  const richTextReach = (page) =>
    page.evaluate(() => {
      const hosts = [...document.querySelectorAll('.tl360-label-hotspot, .skyweavejs-hotspot-label, .infocard-body, .skyweavejs-widget-text')];
      const inside = hosts.flatMap((h) => [...h.querySelectorAll('*')]);
      return {
        hosts: hosts.filter((h) => h.querySelector('p, div, span')).length,
        placed: inside.filter((el) => ['fixed', 'absolute'].includes(getComputedStyle(el).position)).map((el) => el.outerHTML.slice(0, 80)),
        brought: inside.filter((el) => ['STYLE', 'LINK', 'META', 'BASE', 'IFRAME', 'OBJECT', 'EMBED', 'FORM'].includes(el.nodeName)).length,
        bodyAfter: getComputedStyle(document.body, '::after').content,
      };
    });
  const assertContained = async (page, hosts) => {
    const reach = await richTextReach(page);
    assert.deepEqual(reach, { hosts, placed: [], brought: 0, bodyAfter: 'none' });
  };

  test('the editor shows them without a request and keeps the other skin values', async () => {
    const { page, errors } = await openSeededPage(browser, `${editor.url}/index.html`, {
      'trelluna.locale': 'en',
      'trelluna360.library': JSON.stringify({
        customShapes: [{ id: 'custom_esc', name: 'Escaped', svg: shapeSvg() }],
        skinPresets: [{ id: 'preset_x', name: 'Outside', skin: { primary: u('preset'), accent: esc('preset-accent') }, createdAt: 0 }],
      }),
    });
    await page.getByTestId('scene-list').waitFor({ timeout: 60000 });
    const [jpeg] = await drawPanoramas(page, ['#3a6']);
    await page.getByTestId('scene-add-input').setInputFiles([{ name: 'Hall.jpg', mimeType: 'image/jpeg', buffer: jpeg }]);
    await page.waitForFunction(() => document.querySelectorAll('.scene-card').length === 1);
    const sceneId = await storeCall(page, 'project', (s) => s.scenes[0].id);
    await storeCall(page, 'project', (s, a) => s.updateSkin(a), hostileSkin());
    for (const h of hostileHotspots()) await storeCall(page, 'project', (s, a) => s.addHotspot(a.sceneId, a.h), { sceneId, h });
    await storeCall(page, 'selection', (s, id) => s.selectScene(id), sceneId);
    await page.locator('[data-testid=canvas-host] [data-hotspot-id=h_label]').waitFor({ timeout: 60000 });
    await storeCall(page, 'selection', (s, id) => s.selectHotspot(id), 'h_info');
    await page.getByTestId('hotspot-visual').waitFor();
    await page.locator('[data-field=content] .ProseMirror').waitFor();
    await settle(page);
    await assertContained(page, 2);
    await page.screenshot({ path: join(ARTIFACTS, 'project-sanitize-rich-text-editor.png') });
    await storeCall(page, 'selection', (s, id) => s.selectHotspot(id), 'h_shape');
    await settle(page);
    await page.locator('[data-row=skin]').click();
    await page.getByTestId('skin-properties').waitFor();
    await settle(page);
    await storeCall(page, 'project', (s, w) => s.updateSkinLayout({ widgets: w }), hostileWidgets());
    await storeCall(page, 'ui', (s) => (s.skinLayoutPreviewOpen = true));
    await page.locator('[data-testid=skin-layout-canvas] .skyweavejs-widget-text').waitFor({ timeout: 60000 });
    await settle(page);
    await assertContained(page, 6);
    await page.screenshot({ path: join(ARTIFACTS, 'project-sanitize-rich-text-layout-preview.png') });
    await storeCall(page, 'ui', (s) => (s.skinLayoutPreviewOpen = false));
    assert.deepEqual(await computed(page), expected());
    assert.equal(await page.locator('[data-testid=canvas-host] [data-hotspot-id=h_info] circle').first().getAttribute('fill'), 'rgba(0,0,0,0.6)');
    assert.deepEqual(errors, []);
    await page.close();
  });

  describe('in an exported page', () => {
    let builders;
    let images;
    before(async () => {
      builders = await loadExportBuilders();
      images = { p1: { fileName: 'one.jpg', base64: await panoramaJpeg(browser.context, 'rgb(200,40,40)', 'rgb(40,40,200)') } };
    });

    const tour = () => ({
      scenes: [
        { id: 's1', title: 'One', source: { url: 'images/p1_one.jpg' }, hotspots: hostileHotspots() },
        { id: 's2', title: 'Two', source: { url: 'images/p1_one.jpg' }, hotspots: [] },
      ],
      settings: {},
      skin: hostileSkin(),
      skinLayout: { thumbnailPanel: { position: 'bottom' }, widgets: hostileWidgets() },
    });

    /** Exports in `mode` and returns the page's address. */
    function exported(mode) {
      const template = builders.buildHtmlTemplate({ title: 'Hostile', language: 'en', autoStart: true });
      return exportFolder({ tour: tour(), template, skinCss: builders.buildSkinCss(hostileSkin()), images, mode });
    }

    /** The custom properties of the exported sheet's own root block, and whether its breakpoint rules stand. */
    const exportSheet = (page) =>
      page.evaluate((props) => {
        const sheet = [...document.styleSheets].find((s) => s.ownerNode.id !== 'skyweavejs-skin-style' && s.ownerNode.textContent.includes('--pano-color-primary'));
        const root = [...sheet.cssRules].find((r) => r.selectorText === ':root' && r.style.getPropertyValue('--pano-color-primary'));
        return {
          values: Object.fromEntries(Object.entries(props).map(([k, p]) => [k, root.style.getPropertyValue(p).trim()])),
          media: [...sheet.cssRules].some((r) => r.constructor.name === 'CSSMediaRule'),
        };
      }, FIXTURE.properties);

    for (const mode of ['webserver', 'singlefile']) {
      test(`${mode}: nothing is asked of the listener and the sheet keeps the other values`, async () => {
        const out = exported(mode);
        let server;
        try {
          let url;
          if (mode === 'webserver') {
            server = await serveFolder(out.site);
            url = `${server.url}/index.html`;
          } else {
            url = pathToFileURL(out.file).href;
          }
          const page = await browser.context.newPage();
          const errors = [];
          page.on('pageerror', (e) => errors.push(e.message));
          await page.goto(url);
          await page.waitForSelector('#pano canvas', { timeout: 60000 });
          await page.waitForSelector('.tl360-label-hotspot', { timeout: 60000 });
          // The label's long hostile text stands over the hotspot; the click goes to the hotspot itself.
          await page.locator('[data-hotspot-id="h_info"]').dispatchEvent('click');
          await page.waitForSelector('.infocard-body', { timeout: 60000 });
          await settle(page);
          await assertContained(page, 4);
          await page.screenshot({ path: join(ARTIFACTS, `project-sanitize-rich-text-${mode}.png`) });
          assert.deepEqual(await computed(page), expected());
          const sheet = await exportSheet(page);
          assert.deepEqual(sheet.values, { ...expected(), surface: 'rgba(0,0,0,0.7)' });
          assert.equal(sheet.media, true);
          assert.deepEqual(errors, []);
          await page.close();
        } finally {
          await server?.close();
          out.remove();
        }
      });
    }
  });
});
