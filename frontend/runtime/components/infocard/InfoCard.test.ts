import { afterEach, describe, expect, it, vi } from 'vitest';
import { InfoCard, placeCard } from './InfoCard';
import { buildAttachmentTree, countAttachmentsInTree, formatBytes, isPreviewableAttachment } from './attachments';
import { ImageZoomPan } from './ImageZoomPan';
import type { RuntimeHotspot } from '../types';

afterEach(() => document.body.replaceChildren());

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10239, '10.0 KB'],
    [10240, '10 KB'],
    [1048576, '1.0 MB'],
    [2199023255552, '2048 GB'],
  ])('%d → %s', (n, text) => expect(formatBytes(n)).toBe(text));
});

describe('attachment tree', () => {
  it('orders listed folders first, then the rest naturally, files after folders', () => {
    const root = buildAttachmentTree(
      [
        { src: 'a', name: 'x.pdf', folder: 'A/x' },
        { src: 'b', name: 'c.pdf', folder: ' C ' },
        { src: 'c', name: 'loose.pdf' },
      ],
      ['B', 'A', 'A/x'],
    );
    expect(root.childOrder).toEqual(['B', 'A', 'C']);
    expect(root.children.get('A')!.childOrder).toEqual(['x']);
    expect(countAttachmentsInTree(root.children.get('B')!)).toBe(0);
    expect(countAttachmentsInTree(root.children.get('A')!)).toBe(1);
    expect(root.attachments.map((a) => a.name)).toEqual(['loose.pdf']);
    const natural = buildAttachmentTree([{ src: '', name: 'a', folder: 'Plan 10' }, { src: '', name: 'b', folder: 'Plan 2' }], []);
    expect(natural.childOrder).toEqual(['Plan 2', 'Plan 10']);
  });

  it.each([
    ['plan.PDF', true],
    ['photo.JPG', true],
    ['plan.docx', false],
    ['noext', false],
  ])('%s previewable=%s', (name, ok) => expect(isPreviewableAttachment(name)).toBe(ok));
});

describe('placeCard', () => {
  it.each([
    ['no anchor: centred', 1000, 800, 320, 200, null, { left: 340, top: 300 }],
    ['anchor in the left half: card on its right', 1000, 800, 320, 200, { cx: 200, cy: 400, left: 180 }, { left: 216, top: 300 }],
    ['anchor in the right half: card on its left', 1000, 800, 320, 200, { cx: 800, cy: 400, left: 780 }, { left: 464, top: 300 }],
    ['clamped into the margin', 1000, 800, 320, 200, { cx: 990, cy: 5, left: 980 }, { left: 654, top: 8 }],
    ['too big: the upper bound wins', 300, 150, 320, 200, { cx: 100, cy: 75, left: 90 }, { left: -28, top: -58 }],
  ])('%s', (_n, W, H, w, h, anchor, expected) => expect(placeCard(W, H, w, h, anchor)).toEqual(expected));
});

function card() {
  const container = document.createElement('div');
  document.body.appendChild(container);
  return { container, card: new InfoCard(container) };
}

const info = (over: Partial<RuntimeHotspot> = {}): RuntimeHotspot => ({
  id: 'i',
  type: 'info',
  position: { hlookat: 0, vlookat: 0 },
  ...over,
});

describe('InfoCard', () => {
  it('shows only what the hotspot has and always opens large', () => {
    const { card: c } = card();
    c.show(info({ images: ['a.jpg'] }));
    expect(c.card.querySelector<HTMLElement>('.infocard-title')!.style.display).toBe('none');
    expect(c.card.querySelector<HTMLElement>('.infocard-body')!.style.display).toBe('none');
    expect(c.card.querySelector('.infocard-carousel')).not.toBeNull();
    expect(c.card.querySelector('.infocard-attachments')).toBeNull();
    c.toggleExpand();
    expect(c.isExpanded()).toBe(false);
    c.show(info({ title: 'T' }));
    expect(c.isExpanded()).toBe(true);
    expect(c.card.classList.contains('expanded')).toBe(true);
  });

  it('Escape closes the lightbox first, then the card, and does nothing once it is closed', () => {
    const { card: c } = card();
    const escape = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    c.show(info({ title: 'T', images: ['a.jpg', 'b.jpg'] }));
    c.openLightbox(1);
    escape();
    expect([c.isOpen(), document.querySelector('.skyweavejs-lightbox')]).toEqual([true, null]);
    escape();
    expect(c.isOpen()).toBe(false);
    const close = vi.spyOn(c, 'close');
    escape();
    expect(close).not.toHaveBeenCalled();
  });

  it('wraps the carousel both ways and swipes past 40 px only', () => {
    const { card: c } = card();
    c.show(info({ images: ['a.jpg', 'b.jpg?x=1', 'c.jpg'] }));
    c.setCarouselIndex(-1);
    expect(c.getCarouselIndex()).toBe(2);
    const dl = c.card.querySelector<HTMLAnchorElement>('.infocard-carousel-dl')!;
    c.setCarouselIndex(1);
    expect(dl.download).toBe('b.jpg');
    const wrap = c.card.querySelector<HTMLElement>('.infocard-carousel-imgwrap')!;
    const swipe = (dx: number) => {
      wrap.dispatchEvent(new PointerEvent('pointerdown', { pointerId: 1, clientX: 200, bubbles: true }));
      wrap.dispatchEvent(new PointerEvent('pointerup', { pointerId: 1, clientX: 200 + dx, bubbles: true }));
      wrap.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    };
    swipe(-40);
    expect(c.getCarouselIndex()).toBe(1);
    expect(document.querySelector('.skyweavejs-lightbox')).not.toBeNull();
    c.closeLightbox();
    swipe(-41);
    expect(c.getCarouselIndex()).toBe(2);
    expect(document.querySelector('.skyweavejs-lightbox')).toBeNull();
  });

  it("hands the tour's own page over as bytes, never by its address", async () => {
    const { card: c } = card();
    const fetched = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('<script>x</script>', { headers: { 'content-type': 'text/html' } }));
    const made: Blob[] = [];
    const createUrl = vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => (made.push(b as Blob), 'blob:x'));
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    c.show(info({ attachments: [{ src: 'images/e1_evil.html', name: 'evil.html' }, { src: 'images/e2_plan.pdf', name: 'plan.pdf' }] }));
    const [own, pdf] = Array.from(c.card.querySelectorAll<HTMLAnchorElement>('.infocard-attachment a[download]'));
    expect(own.hasAttribute('href')).toBe(false);
    expect(pdf.getAttribute('href')).toBe('images/e2_plan.pdf');
    own.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    await vi.waitFor(() => expect(made).toHaveLength(1));
    expect(fetched).toHaveBeenCalledWith('images/e1_evil.html');
    expect(made[0].type).toBe('application/octet-stream');
    await vi.waitFor(() => expect(clicked).toHaveBeenCalled());
    fetched.mockRestore();
    createUrl.mockRestore();
    clicked.mockRestore();
  });

  it('makes javascript: downloads inert and previews only with a handler', () => {
    const { card: c } = card();
    const preview = vi.fn();
    const hotspot = info({ attachments: [{ src: ' javascript:alert(1)', name: 'plan.pdf', size: 2048 }, { src: 'd.docx', name: 'd.docx' }] });
    c.show(hotspot);
    expect(c.card.querySelector('.infocard-attachment-name--previewable')).toBeNull();
    c.setPreviewHandler(preview);
    c.show(hotspot);
    const rows = c.card.querySelectorAll('.infocard-attachment');
    expect(rows[0].querySelector('a')!.hasAttribute('href')).toBe(false);
    expect(rows[0].querySelector('.infocard-attachment-size')!.textContent).toBe('2.0 KB');
    expect(rows[1].querySelector('.infocard-attachment-size')!.textContent).toBe('');
    const name = rows[0].querySelector<HTMLElement>('.infocard-attachment-name--previewable')!;
    name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect(preview).toHaveBeenCalledWith(expect.objectContaining({ name: 'plan.pdf' }));
    expect(rows[1].querySelector('.infocard-attachment-name--previewable')).toBeNull();
  });

  it('shows empty folders in folder view and no list without attachments otherwise', () => {
    const { card: c } = card();
    c.show(info({ attachmentsFolderView: true, attachmentFolders: ['Empty'] }));
    expect(c.card.querySelectorAll('.infocard-attachment-folder')).toHaveLength(1);
    c.show(info({ attachmentFolders: ['Empty'] }));
    expect(c.card.querySelector('.infocard-attachments')).toBeNull();
  });

  it('docks as a bottom sheet on a narrow viewer and closes when its anchor is hidden', () => {
    const { container, card: c } = card();
    const rect = (w: number) => ({ left: 0, top: 0, width: w, height: 600, right: w, bottom: 600, x: 0, y: 0, toJSON() {} });
    container.getBoundingClientRect = () => rect(600) as DOMRect;
    c.show(info({ title: 'T' }));
    c.toggleExpand();
    c.updatePosition();
    expect(c.card.classList.contains('bottom-sheet')).toBe(true);
    expect(c.card.style.width).toBe('100%');
    container.getBoundingClientRect = () => rect(700) as DOMRect;
    c.updatePosition();
    expect(c.card.classList.contains('bottom-sheet')).toBe(false);
    const anchor = document.createElement('div');
    anchor.style.display = 'none';
    container.appendChild(anchor);
    c.show(info({ title: 'T' }), anchor);
    c.toggleExpand();
    expect(c.isOpen()).toBe(false);
  });
});

describe('ImageZoomPan', () => {
  function zoomable() {
    const viewport = document.createElement('div');
    const img = document.createElement('img');
    viewport.appendChild(img);
    document.body.appendChild(viewport);
    return { img, z: new ImageZoomPan(img, viewport) };
  }
  it('stops at 4 on the wheel and returns to rest on a double click', () => {
    const { img, z } = zoomable();
    for (let i = 0; i < 20; i++) img.dispatchEvent(new WheelEvent('wheel', { deltaY: -1, cancelable: true }));
    expect(z.scale).toBe(4);
    img.dispatchEvent(new MouseEvent('dblclick', { cancelable: true }));
    expect(z.scale).toBe(1);
    expect(img.style.transform).toBe('');
  });
  it('doubles the scale when a pinch doubles its distance', () => {
    const { img, z } = zoomable();
    const down = (id: number, x: number) => img.dispatchEvent(new PointerEvent('pointerdown', { pointerId: id, clientX: x, clientY: 0 }));
    const move = (id: number, x: number) => img.dispatchEvent(new PointerEvent('pointermove', { pointerId: id, clientX: x, clientY: 0 }));
    down(1, 100);
    down(2, 200);
    move(2, 300);
    expect(z.scale).toBeCloseTo(2);
    img.dispatchEvent(new PointerEvent('pointerup', { pointerId: 2 }));
    expect(z.isZoomed()).toBe(true);
    z.detach();
    expect(img.style.touchAction).toBe('');
  });
});
