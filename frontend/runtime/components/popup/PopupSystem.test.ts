import { afterEach, describe, expect, it, vi } from 'vitest';
import { PopupSystem, buildMediaBody, escapeAttr, fillFrameFromText } from './PopupSystem';
import { framePolicy, officeViewerUrl, parseYouTubeSec, toEmbedUrl } from './embed';
import { capScale, fitScale, MAX_CANVAS_PIXELS } from './pdfViewer';
import type { RuntimeHotspot } from '../types';

afterEach(() => document.body.replaceChildren());

function system(height = 1000) {
  const container = document.createElement('div');
  Object.defineProperty(container, 'clientWidth', { value: 1200 });
  Object.defineProperty(container, 'clientHeight', { value: height });
  document.body.appendChild(container);
  return { container, popups: new PopupSystem(container) };
}

const media = (over: Partial<RuntimeHotspot>): RuntimeHotspot => ({ id: 'm', type: 'media', position: { hlookat: 0, vlookat: 0 }, ...over });
const frameOf = (layer: HTMLElement) => layer.querySelector<HTMLElement>('.skyweavejs-window')!;

describe('windows', () => {
  it('stack from 101 and rise when pressed', () => {
    const { popups } = system();
    const a = popups.showWindow({ title: 'a' });
    const b = popups.showWindow({ title: 'b' });
    expect([a.style.zIndex, b.style.zIndex]).toEqual(['101', '102']);
    frameOf(a).dispatchEvent(new MouseEvent('mousedown'));
    expect(a.style.zIndex).toBe('103');
  });

  it.each([
    ['audio', undefined, 360, 140, '音声'],
    ['image', 'Photo', 600, 450, 'Photo'],
    ['pdf', undefined, 800, 930, 'PDFドキュメント'],
    ['office', undefined, 800, 620, 'Officeドキュメント'],
    ['iframe', undefined, 800, 620, 'コンテンツ'],
  ])('%s media window has its default size and title', (mediaType, title, w, h, text) => {
    const { popups } = system(1000);
    const layer = popups.showMedia(media({ mediaType, title, src: 'https://example.com/x' }));
    expect(frameOf(layer).style.width).toBe(`${w}px`);
    expect(frameOf(layer).style.height).toBe(`${h}px`);
    expect(layer.querySelector('.skyweavejs-window-title')!.textContent).toBe(text);
  });

  it.each([['10px;position:fixed;left:0;top:0;width:100vw'], [-5], [Number.NaN], ['']])(
    'keeps the default size for a window size of %s',
    (bad) => {
      const { popups } = system(1000);
      const hs = media({ mediaType: 'image', src: 'https://example.com/x' }) as Record<string, unknown>;
      hs.windowWidth = bad;
      hs.windowHeight = bad;
      const frame = frameOf(popups.showMedia(hs as Parameters<typeof popups.showMedia>[0]));
      expect([frame.style.width, frame.style.height, frame.style.position]).toEqual(['600px', '450px', 'absolute']);
    },
  );

  it('gives a PDF at least 400 px in a short viewer', () => {
    const { popups } = system(300);
    const layer = popups.showMedia(media({ mediaType: 'pdf', src: 'x.pdf' }));
    expect(frameOf(layer).style.height).toBe('400px');
    popups.close();
  });

  it('closes a modal window from its backdrop only', () => {
    const { popups, container } = system();
    const layer = popups.show('Hi', '<p>text</p>');
    frameOf(layer).click();
    expect(container.contains(layer)).toBe(true);
    layer.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(container.contains(layer)).toBe(false);
  });

  it('previews attachments as PDF or image by extension', () => {
    const { popups } = system();
    const pdf = popups.showAttachmentPreview({ src: 'blob:x', name: 'plan.PDF' });
    expect(pdf.querySelector('.skyweavejs-pdf-toolbar')).not.toBeNull();
    const img = popups.showAttachmentPreview({ src: 'p.jpg', name: 'photo.JPG' });
    expect(img.querySelector('img')!.getAttribute('src')).toBe('p.jpg');
    expect(img.querySelector('.skyweavejs-window-title')!.textContent).toBe('photo.JPG');
    popups.close();
  });
});

describe('embed rules', () => {
  it.each([
    ['https://www.youtube.com/watch?v=abc&t=90', 'https://www.youtube.com/embed/abc?start=90', 'youtube'],
    ['https://youtube.com/watch?v=abc&t=90s', 'https://www.youtube.com/embed/abc?start=90', 'youtube'],
    ['https://m.youtube.com/watch?v=abc&t=1m30s', 'https://www.youtube.com/embed/abc?start=90', 'youtube'],
    ['https://www.youtube.com/watch?v=abc&t=0', 'https://www.youtube.com/embed/abc', 'youtube'],
    ['https://youtu.be/xyz?t=2h', 'https://www.youtube.com/embed/xyz?start=7200', 'youtube'],
    ['https://www.youtube.com/shorts/sh1', 'https://www.youtube.com/embed/sh1', 'youtube'],
    ['https://www.youtube.com/embed/e1?rel=0', 'https://www.youtube.com/embed/e1?rel=0', 'youtube'],
    ['https://www.youtube.com/watch', 'https://www.youtube.com/watch', 'generic'],
    ['https://vimeo.com/channels/staff/12345', 'https://player.vimeo.com/video/12345', 'vimeo'],
    ['https://vimeo.com/about', 'https://vimeo.com/about', 'generic'],
    ['https://player.vimeo.com/video/9', 'https://player.vimeo.com/video/9', 'vimeo'],
    ['clip.mp4', 'clip.mp4', 'generic'],
    // A player's host behind another scheme is no player.
    ['javascript://www.youtube.com/embed/%0aalert(1)', 'javascript://www.youtube.com/embed/%0aalert(1)', 'generic'],
    ['javascript://player.vimeo.com/%0aalert(1)', 'javascript://player.vimeo.com/%0aalert(1)', 'generic'],
  ])('%s', (url, embed, provider) => expect(toEmbedUrl(url)).toEqual({ url: embed, provider }));

  it.each([
    ['90', 90],
    ['90s', 90],
    ['1m30s', 90],
    ['1h2m3s', 3723],
    ['0', null],
    ['abc', null],
  ])('start time %s', (t, s) => expect(parseYouTubeSec(t)).toBe(s));
});

describe('office and frame addresses', () => {
  const page = 'https://tours.example/t1/index.html';
  const viewer = (src: string) => `https://view.officeapps.live.com/op/embed.aspx?src=${encodeURIComponent(src)}`;
  it.each([
    ['https://docs.example/a.pptx', viewer('https://docs.example/a.pptx')],
    ['HTTP://docs.example/a b.docx', viewer('http://docs.example/a%20b.docx')],
    ['images/d1_memo.docx', null],
    ['./docs/a.pptx', null],
    ['/t1/docs/a.pptx', null],
    ['//docs.example/a.pptx', null],
    ['blob:https://x/1', null],
    ['file:///home/u/tour/a.docx', null],
    ['https://', null],
  ])('office source %j goes to the online viewer only when it is a web address itself', (src, want) => {
    expect(officeViewerUrl(src)).toBe(want);
  });

  it('offers a file of the tour for download, framing nothing', () => {
    const html = buildMediaBody(media({ mediaType: 'office', src: 'images/d1_memo.docx' }));
    expect(html).toContain('オフライン環境');
    expect(html).toContain('href="images/d1_memo.docx" download="d1_memo.docx"');
    expect(html).not.toContain('<iframe');
  });

  it('shows the offline notice with a download name for a blob office source', () => {
    const html = buildMediaBody(media({ mediaType: 'office', src: 'blob:null/abc-123' }));
    expect(html).toContain('オフライン環境');
    expect(html).toContain('download="abc-123"');
    const script = buildMediaBody(media({ mediaType: 'office', src: 'javascript:alert(1)' }));
    expect(script).toContain('オフライン環境');
    expect(script).not.toContain('<a ');
  });

  // Only another site's page keeps an origin of its own; whatever is served beside the tour runs
  // in an opaque one, so it cannot script the tour's page.
  it.each([
    ['https://other.example/x', page, 'https://other.example/x', true],
    ['media/x.html', page, 'https://tours.example/t1/media/x.html', false],
    ['images/a_1_evil.svg', page, 'https://tours.example/t1/images/a_1_evil.svg', false],
    ['images/a_1_page_html.txt', page, 'https://tours.example/t1/images/a_1_page_html.txt', false],
    ['/elsewhere/x.html', page, 'https://tours.example/elsewhere/x.html', false],
    ['media/x.html', 'file:///home/u/tour/index.html', 'file:///home/u/tour/media/x.html', false],
    ['file:///etc/passwd', 'file:///home/u/tour/index.html', null, null],
    ['javascript:alert(1)', page, null, null],
    ['data:text/html,<b>x</b>', page, null, null],
  ])('frame %s', (src, base, url, ownOrigin) => {
    const policy = framePolicy(src, base);
    if (url === null) expect(policy).toBeNull();
    else {
      expect(policy!.url).toBe(url);
      expect(policy!.sandbox).toContain('allow-scripts');
      expect(policy!.sandbox.split(' ').includes('allow-same-origin')).toBe(ownOrigin);
      expect(policy!.sandbox).not.toContain('allow-top-navigation');
    }
  });

  it("builds the frame of the tour's own page from the page's published text, in the opaque sandbox", async () => {
    const src = 'images/a_1_page_html.txt';
    const html = buildMediaBody(media({ mediaType: 'iframe', src }));
    expect(html).not.toContain(' src=');
    const host = document.createElement('div');
    host.innerHTML = html;
    const frame = host.querySelector('iframe')!;
    expect(frame.getAttribute('sandbox')!.split(' ')).not.toContain('allow-same-origin');
    const text = '<!DOCTYPE html><p>own page</p><script>parent.postMessage(1, "*")</script>';
    const fetched = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(text));
    await fillFrameFromText(frame);
    expect(fetched).toHaveBeenCalledWith(new URL(src, window.location.href).href);
    expect(frame.srcdoc).toBe(text);
    // Unreadable (a tour opened from disk): the frame shows the file as its address gives it.
    fetched.mockRejectedValue(new TypeError('Failed to fetch'));
    const other = document.createElement('iframe');
    other.setAttribute('data-pano-from-text', 'images/a_1_page_html.txt');
    await fillFrameFromText(other);
    expect(other.getAttribute('src')).toBe('images/a_1_page_html.txt');
    fetched.mockRestore();
  });

  it('escapes every value put into media markup', () => {
    expect(escapeAttr(`a&"<>'`)).toBe(`a&amp;&quot;&lt;&gt;'`);
    const html = buildMediaBody(media({ mediaType: 'image', src: '"><script>x</script>', title: '<b>' }));
    expect(html).not.toContain('<script>');
  });
});

describe('PDF page scale', () => {
  it('fits the page and caps the canvas size', () => {
    expect(fitScale(816, 1016, 800, 1000)).toBeCloseTo(1);
    expect(fitScale(0, 0, 800, 1000)).toBe(1);
    const s = capScale(5, 2000, 3000);
    expect(2000 * s * 3000 * s).toBeLessThanOrEqual(MAX_CANVAS_PIXELS + 1);
    expect(capScale(1, 600, 800)).toBe(1);
  });
});
