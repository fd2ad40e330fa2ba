// The export's Apache files on a real Apache on loopback: the root .htaccess with the Basic Auth
// block, the password file made by the export and the deny rule of "server-auth/".
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { RUNNING_AS_ROOT, basic, exportBuilders, findBinary, freePort, isDocumentType, runServer, tempFolder, waitForPort, writePublishedNames, writeTour } from './lib/kit.mjs';

const APACHE = findBinary('/usr/sbin/apache2', '/usr/sbin/httpd');
const HTPASSWD = findBinary('/usr/bin/htpasswd');
const MODULES = '/usr/lib/apache2/modules';
const USER = 'gäst';
const PASSWORD = 'pässwörd ✓';
const REALM = 'Basic realm="Protected Tour"';
const AUTH_MODULES = ['mpm_event', 'authz_core', 'authz_user', 'authn_core', 'authn_file', 'auth_basic', 'mime', 'dir'];
const FULL_MODULES = [...AUTH_MODULES, 'headers', 'filter', 'deflate', 'brotli'];

if (!APACHE) console.log('# SKIP apache: /usr/sbin/apache2 is absent (Debian package apache2)');
if (!HTPASSWD) console.log('# SKIP htpasswd: /usr/bin/htpasswd is absent (Debian package apache2-utils)');

let tmp;
let server;
let base;
let kit;
let site;

before(async () => {
  const builders = await exportBuilders();
  kit = await builders.buildServerAuthExtraFiles({ username: USER, password: PASSWORD }, 'en');
  tmp = tempFolder('trelluna-apache-');
  site = join(tmp.dir, 'site');
  const outside = join(tmp.dir, 'auth');
  mkdirSync(outside, { mode: 0o755 });
  // As the read-me tells: the password file copied outside the web root, AuthUserFile pointed at it.
  const passwordFile = join(outside, 'trelluna-tour.htpasswd');
  writeFileSync(passwordFile, kit[0].content, { mode: 0o644 });
  const block = builders.buildApacheAuthBlock('en').replace(builders.HTPASSWD_PLACEHOLDER_PATH, passwordFile);
  const htaccess = `${builders.buildHtaccess().replace(/\n+$/, '')}\n\n${block}`;
  writeTour(site, [{ path: '.htaccess', content: htaccess }, ...kit]);
  if (!APACHE) return;
  server = await startApache(site, FULL_MODULES);
  base = server.base;
});

/** Apache on a free loopback port serving `site` with the given modules; resolves to { base, stop }. */
async function startApache(site, modules) {
  const port = await freePort();
  const run = join(tmp.dir, `run-${port}`);
  mkdirSync(run, { mode: 0o755 });
  const conf = [
    `ServerRoot "${run}"`,
    `Listen 127.0.0.1:${port}`,
    'ServerName 127.0.0.1',
    `PidFile "${run}/httpd.pid"`,
    `DefaultRuntimeDir "${run}"`,
    `ErrorLog "${run}/error.log"`,
    'LogLevel warn',
    ...modules.map((m) => `LoadModule ${m}_module ${MODULES}/mod_${m}.so`),
    // Apache refuses to serve as root; it then drops to this user, who can read the temp folder.
    ...(RUNNING_AS_ROOT ? ['User nobody', 'Group nogroup'] : []),
    'TypesConfig /etc/mime.types',
    'DirectoryIndex index.html',
    `DocumentRoot "${site}"`,
    '<Directory />',
    '  AllowOverride None',
    '  Require all denied',
    '</Directory>',
    `<Directory "${site}">`,
    '  AllowOverride FileInfo AuthConfig',
    '  Require all granted',
    '</Directory>',
    '',
  ].join('\n');
  writeFileSync(join(run, 'httpd.conf'), conf);
  const proc = runServer(APACHE, ['-f', join(run, 'httpd.conf'), '-DFOREGROUND'], { log: join(run, 'error.log') });
  await Promise.race([
    waitForPort(port),
    proc.exited.then((code) => {
      throw new Error(`apache2 ended (${code}):\n${proc.output()}`);
    }),
  ]);
  return { base: `http://127.0.0.1:${port}`, stop: proc.stop };
}

after(async () => {
  await server?.stop();
  tmp?.remove();
});

const get = (path, auth) => fetch(base + path, { headers: auth ? { Authorization: auth } : {} });

test('the tour answers 401 with the realm without credentials and serves it with them', { skip: !APACHE && 'apache2 absent' }, async () => {
  for (const path of ['/', '/index.html', '/tour.json', '/images/a1_hall.jpg']) {
    const anonymous = await get(path);
    assert.equal(anonymous.status, 401, path);
    assert.equal(anonymous.headers.get('www-authenticate'), REALM, path);
    assert.equal((await get(path, basic(USER, 'wrong'))).status, 401, path);
    assert.equal((await get(path, basic(USER, PASSWORD))).status, 200, path);
  }
});

test('the kit folder is refused, with credentials too', { skip: !APACHE && 'apache2 absent' }, async () => {
  for (const file of kit) {
    const path = `/${file.path}`;
    assert.ok([401, 403, 404].includes((await get(path)).status), path);
    assert.equal((await get(path, basic(USER, PASSWORD))).status, 403, path);
  }
});

test('media and fonts are cached for 30 days; the page, data, scripts, styles and folder address revalidate', { skip: !APACHE && 'apache2 absent' }, async () => {
  const cases = [
    ['/images/a1_hall.jpg', 'public, max-age=2592000'],
    ['/images/a2_yard.webp', 'public, max-age=2592000'],
    ['/media/clip.mp4', 'public, max-age=2592000'],
    ['/fonts/face.woff2', 'public, max-age=2592000'],
    ['/index.html', 'no-cache, must-revalidate'],
    ['/tour.json', 'no-cache, must-revalidate'],
    ['/skyweavejs.bundle.umd.js', 'no-cache, must-revalidate'],
    ['/style.css', 'no-cache, must-revalidate'],
    ['/', 'no-cache, must-revalidate'],
  ];
  for (const [path, expected] of cases) {
    const res = await get(path, basic(USER, PASSWORD));
    assert.equal(res.status, 200, path);
    assert.equal(res.headers.get('cache-control'), expected, path);
  }
  const script = await get('/skyweavejs.bundle.umd.js', basic(USER, PASSWORD));
  assert.equal(script.headers.get('content-type'), 'application/javascript');
});

test('text is sent compressed and images as they are', { skip: !APACHE && 'apache2 absent' }, async () => {
  for (const [path, compressed] of [['/index.html', true], ['/tour.json', true], ['/skyweavejs.bundle.umd.js', true], ['/images/a1_hall.jpg', false]]) {
    const res = await fetch(base + path, { headers: { Authorization: basic(USER, PASSWORD), 'Accept-Encoding': 'br, gzip' } });
    assert.equal(['br', 'gzip'].includes(res.headers.get('content-encoding')), compressed, path);
  }
});

test("no name an export publishes a project file under is served as a page", { skip: !APACHE && 'apache2 absent' }, async () => {
  const names = join(tmp.dir, 'names');
  mkdirSync(names, { mode: 0o755 });
  const published = writePublishedNames(names);
  const plain = await startApache(names, ['mpm_event', 'authz_core', 'mime', 'dir']);
  try {
    for (const path of published) {
      const res = await fetch(plain.base + path);
      assert.equal(res.status, 200, path);
      assert.equal(isDocumentType(res.headers.get('content-type')), false, `${path}: ${res.headers.get('content-type')}`);
    }
    // As they were, the same files would run as pages of the site.
    for (const path of ['/images/a_page.html', '/images/a_book.xhtml', '/images/a_feed.xml', '/images/a_README'])
      assert.equal(isDocumentType((await fetch(plain.base + path)).headers.get('content-type')), true, path);
  } finally {
    await plain.stop();
  }
});

test('a server without the header and compression modules ignores those blocks and still protects the tour', { skip: !APACHE && 'apache2 absent' }, async () => {
  const bare = await startApache(site, AUTH_MODULES);
  try {
    assert.equal((await fetch(`${bare.base}/images/a1_hall.jpg`)).status, 401);
    const res = await fetch(`${bare.base}/index.html`, { headers: { Authorization: basic(USER, PASSWORD) } });
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('cache-control'), null);
  } finally {
    await bare.stop();
  }
});

test('htpasswd -vb accepts the hash the export wrote and refuses a wrong password', { skip: !HTPASSWD && 'htpasswd absent' }, () => {
  const file = join(tmp.dir, 'check.htpasswd');
  writeFileSync(file, kit[0].content);
  execFileSync(HTPASSWD, ['-vb', file, USER, PASSWORD], { stdio: 'pipe' });
  assert.throws(() => execFileSync(HTPASSWD, ['-vb', file, USER, 'wrong'], { stdio: 'pipe' }));
});
