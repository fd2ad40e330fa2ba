import { describe, expect, it, vi } from 'vitest';
import { base64ToBytes, bytesToBase64 } from '../../host/core';
import { categoryOf, embedMediaFile, mediaTypeOfFile, pdfFileName, readWindowSize, type EmbedDeps } from './mediaPanel';

describe('media types', () => {
  it.each([
    ['report.final.pptx', '', 'office'],
    ['scan.PDF', 'image/png', 'pdf'],
    ['photo.jpg', 'image/jpeg', 'image'],
    ['clip.webm', 'video/webm', 'video'],
    ['song.mp3', 'audio/mpeg', 'audio'],
    ['notes', 'application/x-unknown', 'iframe'],
    ['sheet.XLSX', 'application/octet-stream', 'office'],
  ])('%s (%s) → %s', (name, mime, type) => {
    expect(mediaTypeOfFile(name, mime)).toBe(type);
  });

  it.each([
    ['pdf', 'document'],
    ['office', 'document'],
    ['iframe', 'video'],
    ['audio', 'audio'],
    ['image', 'image'],
    [undefined, 'image'],
    ['nonsense', 'image'],
  ])('stored %s shows as %s', (mediaType, category) => {
    expect(categoryOf(mediaType)).toBe(category);
  });

  it.each([
    ['', undefined],
    ['150', 150],
    ['abc', undefined],
    ['1e3', 1000],
  ])('window size %j → %j', (text, stored) => {
    expect(readWindowSize(text)).toBe(stored);
  });

  it('names the PDF after the last extension only', () => {
    expect(pdfFileName('report.final.pptx')).toBe('report.final.pdf');
    expect(pdfFileName('README')).toBe('README.pdf');
  });
});

function deps(over: Partial<EmbedDeps> = {}) {
  const stored: File[] = [];
  const written: unknown[] = [];
  const removed: string[] = [];
  const converting: boolean[] = [];
  const d: EmbedDeps = {
    desktop: true,
    convert: vi.fn(async () => bytesToBase64(new TextEncoder().encode('%PDF-1.7'))),
    store: async (f) => {
      stored.push(f);
      return `a_new${stored.length}`;
    },
    removeAsset: (id) => removed.push(id),
    currentSrc: () => 'asset:a_old',
    write: (p) => written.push(p),
    setConverting: (on) => converting.push(on),
    ...over,
  };
  return { d, stored, written, removed, converting };
}

const pptx = () => new File(['PPTX bytes'], 'report.final.pptx', { type: 'application/vnd.openxmlformats-officedocument.presentationml.presentation' });

describe('embedMediaFile', () => {
  it('converts an Office file on the desktop and stores the PDF before letting the old file go', async () => {
    const { d, stored, written, removed, converting } = deps();
    expect(await embedMediaFile(pptx(), d)).toEqual({ convertError: null, stored: true });
    const [fileName, b64] = (d.convert as ReturnType<typeof vi.fn>).mock.calls[0];
    expect(fileName).toBe('report.final.pptx');
    expect(new TextDecoder().decode(base64ToBytes(b64 as string))).toBe('PPTX bytes');
    expect(stored[0]).toMatchObject({ name: 'report.final.pdf', type: 'application/pdf' });
    expect(await stored[0].text()).toBe('%PDF-1.7');
    expect(written).toEqual([{ src: 'asset:a_new1', mediaType: 'pdf' }]);
    expect(removed).toEqual(['a_old']);
    expect(converting).toEqual([true, false]);
  });

  it('keeps the Office file as "office" with the host text when conversion fails, and in a browser', async () => {
    const failing = deps({ convert: () => Promise.reject({ message: 'PDF変換に失敗しました: soffice not found' }) });
    expect(await embedMediaFile(pptx(), failing.d)).toEqual({ convertError: 'PDF変換に失敗しました: soffice not found', stored: true });
    expect(failing.stored[0].name).toBe('report.final.pptx');
    expect(failing.written).toEqual([{ src: 'asset:a_new1', mediaType: 'office' }]);
    expect(failing.converting).toEqual([true, false]);

    const browser = deps({ desktop: false });
    expect(await embedMediaFile(pptx(), browser.d)).toEqual({ convertError: null, stored: true });
    expect(browser.d.convert).not.toHaveBeenCalled();
    expect(browser.written).toEqual([{ src: 'asset:a_new1', mediaType: 'office' }]);
  });

  it('leaves the hotspot and its old file alone when storing the new one fails', async () => {
    const { d, written, removed } = deps({ store: () => Promise.reject(new Error('disk full')) });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await embedMediaFile(new File(['x'], 'a.png', { type: 'image/png' }), d)).toEqual({ convertError: null, stored: false });
    expect(written).toEqual([]);
    expect(removed).toEqual([]);
  });

  it('removes nothing when the old source is a URL', async () => {
    const { d, removed, written } = deps({ currentSrc: () => 'https://example.com/a.png' });
    await embedMediaFile(new File(['x'], 'a.png', { type: 'image/png' }), d);
    expect(removed).toEqual([]);
    expect(written).toEqual([{ src: 'asset:a_new1', mediaType: 'image' }]);
  });
});
