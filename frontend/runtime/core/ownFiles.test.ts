import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { guardLinks, isDocumentCopy, isOwnActiveFile, publishedFileName } from './ownFiles';

const PUBLISHED_NAMES = JSON.parse(
  readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/published-names.json'), 'utf8'),
) as { cases: [string, string][] };

const PAGE = 'http://127.0.0.1:8080/tour/index.html';

describe('isOwnActiveFile', () => {
  it.each([
    // The tour's own pages, drawings and XML, however the address is spelled.
    ['images/e1_evil.html', true],
    ['./images/e1_evil.html', true],
    ['images/../images/e1_evil.xhtml', true],
    ['images/e1_evil%2ehtml', true],
    ['images/e1_evil.%68tml', true],
    ['images/e1_evil.html?x=1#y', true],
    ['images/e1_EVIL.HTML', true],
    ['images/e1_evil.svg', true],
    ['images/e1_evil.xml', true],
    ['images/e1_evil.html.', true],
    ['images/e1_evil.html;.pdf', true],
    ['images/e1_evil.html%3b.pdf', true],
    ['images/e1_bad%zz.pdf', true],
    ['//127.0.0.1:8080/tour/images/e1_evil.html', true],
    ['/tour//images/e1_evil.html', true],
    ['/tour/IMAGES/e1_evil.html', true],
    ['/tour/%69mages/e1_evil.html', true],
    // A server may answer a name without ending, or a folder, with a page.
    ['images/e1_evil', true],
    ['images/', true],
    // The author's own pages elsewhere on the site.
    ['http://127.0.0.1:8080/elsewhere/page.htm', false],
    ['floor2.html', false],
    ['/about', false],
    // The tour's pictures and documents.
    ['images/e1_plan.pdf', false],
    ['images/e1_plan.PDF?page=2#top', false],
    ['./images/p1_one.jpg', false],
    ['images/e1_talk.mp3', false],
    // A page's text copy shows only its source: nothing for a link to open.
    ['images/e1_evil_html.txt', true],
    ['images/e1_notes.txt', false],
    // Other origins: another host, port or scheme.
    ['https://example.com/page.html', false],
    ['http://127.0.0.1:9090/tour/images/e1_evil.html', false],
    ['https://127.0.0.1:8080/tour/images/e1_evil.html', false],
    ['mailto:a@example.com', false],
  ])('%j → %s', (url, own) => expect(isOwnActiveFile(url, PAGE)).toBe(own));

  it.each([
    ['images/e1_evil.html', true],
    ['file:///etc/evil.svg', true],
    ['images/e1_plan.pdf', false],
    ['https://example.com/', false],
  ])('from a file: page, %j → %s', (url, own) => expect(isOwnActiveFile(url, 'file:///home/u/tour/index.html')).toBe(own));
});

describe('guardLinks', () => {
  it.each([
    ['<a href="images/e1_evil.html">x</a>', '<a>x</a>'],
    ['<a href="./images/e1_evil.svg" target="_self">x</a>', '<a target="_self">x</a>'],
    ['<map><area href="images/e1_evil.html"></map>', '<map><area></map>'],
    ['<form action="images/e1_evil.html"><button formaction="images/e2.xml">x</button></form>', '<form><button>x</button></form>'],
    ['<a href="https://example.com/" target="_top" rel="opener">x</a>', '<a href="https://example.com/" target="_blank" rel="noopener noreferrer">x</a>'],
    ['<a href="images/e1_plan.pdf">x</a>', '<a href="images/e1_plan.pdf" target="_blank" rel="noopener noreferrer">x</a>'],
    ['<a href="#part2">x</a>', '<a href="#part2">x</a>'],
  ])('%s', (html, expected) => {
    (window as unknown as { happyDOM: { setURL(u: string): void } }).happyDOM.setURL(PAGE);
    const root = document.createElement('div');
    root.innerHTML = html;
    guardLinks(root);
    expect(root.innerHTML).toBe(expected);
  });
});

describe('publishedFileName', () => {
  it.each(PUBLISHED_NAMES.cases)('%j is published as %j', (name, published) => {
    expect(publishedFileName(name)).toBe(published);
    // Every published name is one a link may open or a media frame reads as text, never a page.
    expect(isOwnActiveFile(`images/a_${published}`, PAGE)).toBe(isDocumentCopy(published) || published.endsWith('.svg'));
  });
});
