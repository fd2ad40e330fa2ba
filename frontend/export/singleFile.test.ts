import { describe, expect, it } from 'vitest';
import { embedAssets, fillTemplate, guessMime, safeJsonForHtml } from './singleFile';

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
  it('fills every placeholder once and inserts the values literally', () => {
    const page = fillTemplate('{{TOUR_JSON}}|{{SKIN_CSS}}|{{RUNTIME_TAG}}|{{TOUR_JSON}}', {
      tourJson: '{"a":"$&$1"}',
      skinCss: '{{RUNTIME_TAG}}',
      runtimeTag: "<script>x.replace(/a/, '$`')</script>",
    });
    expect(page).toBe(`{"a":"$&$1"}|{{RUNTIME_TAG}}|<script>x.replace(/a/, '$\`')</script>|{"a":"$&$1"}`);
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
