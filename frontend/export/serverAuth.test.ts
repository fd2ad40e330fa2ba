import { compare } from 'bcryptjs';
import { describe, expect, it } from 'vitest';
import { buildHtaccess } from './readme';
import {
  APACHE_AUTH_END,
  APACHE_AUTH_START,
  buildApacheAuthBlock,
  buildHtpasswd,
  buildNginxSnippet,
  buildServerAuthExtraFiles,
  containsControlChar,
} from './serverAuth';

describe('containsControlChar', () => {
  it.each([
    ['plain', false],
    ['ユーザー Ünïcode 😀', false],
    ['space ~', false],
    ['\u00a0', false],
    ['line\nbreak', true],
    ['tab\t', true],
    ['\u0000', true],
    ['\u001f', true],
    ['del\u007f', true],
    ['c1\u0080', true],
    ['c1\u009f', true],
  ])('%j → %s', (text, expected) => {
    expect(containsControlChar(text)).toBe(expected);
  });
});

describe('buildHtpasswd', () => {
  it.each([
    ['', 'pw', 'ユーザー名を空にすることはできません'],
    ['a:b', 'pw', /^ユーザー名に ":"/],
    ['a\nb', 'pw', 'ユーザー名に改行や制御文字を含めることはできません (htpasswd フォーマットが壊れます)'],
    ['a\u0085', 'pw', 'ユーザー名に改行や制御文字を含めることはできません (htpasswd フォーマットが壊れます)'],
    // The user name is checked first, so a bad name wins over a bad password.
    ['', '', 'ユーザー名を空にすることはできません'],
    ['user', '', 'パスワードを空にすることはできません'],
    ['user', 'pw\r', 'パスワードに改行や制御文字を含めることはできません'],
    ['user', '\u007f', 'パスワードに改行や制御文字を含めることはできません'],
  ])('refuses user %j with password %j', async (user, password, message) => {
    await expect(buildHtpasswd(user, password)).rejects.toThrow(message);
  });

  it('writes one "$2y$10$" line from the UTF-8 bytes of the password, with a fresh salt each time', async () => {
    const [a, b] = await Promise.all([buildHtpasswd('tänzer', 'pässwörd ✓'), buildHtpasswd('tänzer', 'pässwörd ✓')]);
    for (const line of [a, b]) {
      const [user, hashed] = line.split(':');
      expect(user).toBe('tänzer');
      expect(hashed).toMatch(/^\$2y\$10\$[./A-Za-z0-9]{53}$/);
      expect(line).not.toContain('\n');
      expect(await compare('pässwörd ✓', hashed.replace('$2y$', '$2b$'))).toBe(true);
    }
    expect(a).not.toBe(b);
  });
});

describe('the kit', () => {
  it('holds the seven files in order, refusing bad credentials as a whole', async () => {
    const files = await buildServerAuthExtraFiles({ username: 'guest', password: 'secret' }, 'en');
    expect(files.map((f) => f.path)).toEqual([
      'server-auth/.htpasswd',
      'server-auth/.htaccess',
      'server-auth/nginx.conf',
      'server-auth/cloudflare-worker.js',
      'server-auth/vercel-middleware.ts',
      'server-auth/cloudfront-function.js',
      'server-auth/README.txt',
    ]);
    expect(files[0].content).toMatch(/^guest:\$2y\$/);
    await expect(buildServerAuthExtraFiles({ username: 'a:b', password: 'x' }, 'en')).rejects.toThrow();
  });

  it('carries only comments that differ between the languages; the credentials only in .htpasswd', async () => {
    const credentials = { username: 'guest', password: 'secret' };
    const [en, ja] = await Promise.all([buildServerAuthExtraFiles(credentials, 'en'), buildServerAuthExtraFiles(credentials, 'ja')]);
    const code = (text: string) =>
      text
        .split('\n')
        .filter((line) => !/^\s*(#|\/\/)/.test(line))
        .join('\n');
    for (let i = 1; i < 6; i++) expect(code(ja[i].content), en[i].path).toBe(code(en[i].content));
    expect(ja[6].content).not.toBe(en[6].content);
    expect(en[1].content.split('\n')[0]).toBe('# Trelluna 360 - deny all web access to this folder.');
    for (const file of [...en.slice(1), ...ja.slice(1)]) expect(file.content).not.toContain('secret');
    // Any language but English is Japanese.
    const fr = await buildServerAuthExtraFiles(credentials, 'fr');
    expect(fr[6].content).toBe(ja[6].content);
  });

  it('gives nginx server-level authentication before the deny locations, with no server block of its own', () => {
    const lines = buildNginxSnippet('en')
      .split('\n')
      .filter((l) => l.trim() && !l.trim().startsWith('#'));
    expect(lines).toEqual([
      'auth_basic "Protected Tour";',
      'auth_basic_user_file /FULL/PATH/OUTSIDE/WEBROOT/trelluna-tour.htpasswd;',
      'location ~ /\\.ht {',
      '    deny all;',
      '}',
      'location ~ ^/server-auth/ {',
      '    deny all;',
      '}',
    ]);
  });

  it('frames the Apache block between its markers, ending with a line break', () => {
    const block = buildApacheAuthBlock('ja');
    expect(block.startsWith(`${APACHE_AUTH_START}\n`)).toBe(true);
    expect(block.endsWith(`${APACHE_AUTH_END}\n`)).toBe(true);
    const directives = block.split('\n').filter((l) => l && !l.startsWith('#'));
    expect(directives).toEqual([
      'AuthType Basic',
      'AuthName "Protected Tour"',
      'AuthUserFile /FULL/PATH/OUTSIDE/WEBROOT/trelluna-tour.htpasswd',
      'Require valid-user',
    ]);
    expect(buildHtaccess().endsWith('</IfModule>\n')).toBe(true);
  });
});
