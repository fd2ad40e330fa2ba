// The cleaning of markup from opened projects, run in Chromium on the editor's own modules (served
// from source by Vite), since only a real browser parses HTML and SVG faithfully.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useSourceServer } from './lib/harness.mjs';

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
