// The shown control bar as a visitor meets it: where its buttons stand, and what a mouse wheel over
// it brings into view.

/** The shown bar under `scope`: its box, the box of `scope`, its scroll, and each shown button. */
function lookAtBar(page, scope) {
  return page.evaluate(
    (scope) =>
      new Promise((done) =>
        requestAnimationFrame(() => {
          const frame = document.querySelector(scope);
          const bar = [...frame.querySelectorAll('.skyweavejs-controlbar')].find((b) => b.getClientRects().length);
          const box = bar.getBoundingClientRect();
          const outer = frame.getBoundingClientRect();
          const inside = (r, o) => r.left >= o.left - 0.5 && r.right <= o.right + 0.5 && r.top >= o.top - 0.5 && r.bottom <= o.bottom + 0.5;
          const buttons = [...bar.querySelectorAll('[data-pano-btn]')]
            .filter((b) => b.getClientRects().length)
            .map((b) => {
              const r = b.getBoundingClientRect();
              const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
              return { key: b.dataset.panoBtn, middle: r.top + r.height / 2, shown: inside(r, box) && inside(r, outer) && !!hit && b.contains(hit) };
            });
          done({
            bar: [box.left, box.top, box.right, box.bottom],
            barInside: inside(box, outer),
            frameWidth: outer.width,
            scrollLeft: bar.scrollLeft,
            maxScroll: bar.scrollWidth - bar.clientWidth,
            buttons,
          });
        }),
      ),
    scope,
  );
}

/**
 * Wheels down over the bar from its start to its end and reports what a visitor met: the
 * bar's first look, the rows its buttons stand in, and the buttons that never came fully into view
 * where they take the click (their keys).
 */
export async function wheelAlongBar(page, scope = 'body') {
  await page.evaluate((scope) => {
    for (const bar of document.querySelector(scope).querySelectorAll('.skyweavejs-controlbar')) bar.scrollLeft = 0;
  }, scope);
  const first = await lookAtBar(page, scope);
  const reached = new Set();
  let now = first;
  for (let step = 0; step < 60; step++) {
    now.buttons.forEach((b, i) => b.shown && reached.add(i));
    if (now.scrollLeft >= now.maxScroll - 0.5) break;
    await page.mouse.move((now.bar[0] + now.bar[2]) / 2, (now.bar[1] + now.bar[3]) / 2);
    await page.mouse.wheel(0, 60);
    const next = await lookAtBar(page, scope);
    if (next.scrollLeft <= now.scrollLeft) throw new Error(`the wheel did not scroll the bar (at ${now.scrollLeft} of ${now.maxScroll})`);
    now = next;
  }
  return {
    first,
    rows: new Set(first.buttons.map((b) => Math.round(b.middle))).size,
    unreached: first.buttons.filter((_, i) => !reached.has(i)).map((b) => b.key),
  };
}
