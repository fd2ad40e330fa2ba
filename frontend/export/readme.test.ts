import { describe, expect, it } from 'vitest';
import { README_PWA, README_WEBSERVER, buildHtaccess, buildReadme } from './readme';

describe('buildReadme', () => {
  it.each([
    ['webserver', 'en', 'Trelluna 360 - Web Server Deploy\n'],
    ['pwa', 'en', 'Trelluna 360 - PWA (Progressive Web App) Deploy\n'],
    ['pwa', 'ja', README_PWA.ja],
    ['archive', 'ja', README_WEBSERVER.ja],
    ['webserver', 'fr', README_WEBSERVER.ja],
  ])('kind %j in %j', (kind, language, start) => {
    expect(buildReadme(kind, language).startsWith(start)).toBe(true);
  });

  it('advises the 30-day image cache of the shipped .htaccess, never a one-year immutable one', () => {
    for (const text of [README_WEBSERVER.en, README_WEBSERVER.ja, README_PWA.en, README_PWA.ja]) {
      expect(text).toContain('Cache-Control: public, max-age=2592000');
      expect(text).not.toContain('31536000');
      expect(text).not.toMatch(/content-linked/i);
      expect(text).not.toMatch(/Cache-Control:[^"]*immutable/);
    }
  });

  it('carries the same commands in both languages', () => {
    const commands = (text: string) => text.split('\n').filter((l) => /^\s*(python|npx|gzip|# brotli)/.test(l));
    for (const readme of [README_WEBSERVER, README_PWA]) {
      expect(commands(readme.ja)).toEqual(commands(readme.en));
      expect(commands(readme.en).length).toBeGreaterThan(1);
    }
  });
});

describe('buildHtaccess', () => {
  it('opens with its comment and types and ends with one line break', () => {
    const text = buildHtaccess();
    expect(text.split('\n').slice(0, 5)).toEqual([
      '# Trelluna 360 export - Apache config',
      'AddType image/jpeg .jpg .jpeg',
      'AddType image/webp .webp',
      'AddType application/javascript .js .cjs .mjs',
      '<IfModule mod_headers.c>',
    ]);
    expect(text.endsWith('</IfModule>\n')).toBe(true);
  });
});
