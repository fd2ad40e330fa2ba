// The export's nginx snippet pasted into a site's server block on a real nginx on loopback: it must
// pass the configuration test and cover the site's own regular-expression locations too.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { RUNNING_AS_ROOT, basic, exportBuilders, findBinary, freePort, isDocumentType, runServer, tempFolder, waitForPort, writePublishedNames, writeTour } from './lib/kit.mjs';

const NGINX = findBinary('/usr/sbin/nginx');
const USER = 'guest';
const PASSWORD = 'pässwörd ✓';
const skip = !NGINX && 'nginx absent';

if (!NGINX) console.log('# SKIP nginx: /usr/sbin/nginx is absent (Debian package nginx-light)');

let tmp;
let builders;
let kit;
let site;

/** A site configuration whose server block has its own image location and the pasted snippet. */
function siteConfig(port, snippet, root = site) {
  const temp = (name) => `${name}_temp_path ${tmp.dir}/${name};`;
  return [
    'daemon off;',
    'worker_processes 1;',
    `pid ${tmp.dir}/nginx.pid;`,
    `error_log ${tmp.dir}/error.log warn;`,
    ...(RUNNING_AS_ROOT ? ['user nobody nogroup;'] : []),
    'events { worker_connections 32; }',
    'http {',
    '  include /etc/nginx/mime.types;',
    '  access_log off;',
    ...['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((n) => `  ${temp(n)}`),
    '  server {',
    `    listen 127.0.0.1:${port};`,
    `    root ${root};`,
    '    index index.html;',
    '    # The site\'s own location for images, as many sites have.',
    '    location ~* \\.(jpe?g|png|webp)$ {',
    '      expires 30d;',
    '    }',
    ...snippet.split('\n').map((l) => `    ${l}`),
    '  }',
    '}',
    '',
  ].join('\n');
}

before(async () => {
  builders = await exportBuilders();
  kit = await builders.buildServerAuthExtraFiles({ username: USER, password: PASSWORD }, 'en');
  tmp = tempFolder('trelluna-nginx-');
  site = join(tmp.dir, 'site');
  mkdirSync(site, { mode: 0o755 });
  writeTour(site, [{ path: '.htaccess', content: builders.buildHtaccess() }, ...kit]);
});

after(() => tmp?.remove());

/** nginx on `port` with the configuration `conf`, once it listens. */
async function startNginx(conf, port) {
  const server = runServer(NGINX, ['-e', join(tmp.dir, 'error.log'), '-c', conf], { log: join(tmp.dir, 'error.log') });
  try {
    await Promise.race([
      waitForPort(port),
      server.exited.then((code) => {
        throw new Error(`nginx ended (${code}):\n${server.output()}`);
      }),
    ]);
  } catch (err) {
    await server.stop();
    throw err;
  }
  return server;
}

const configTest = (conf) => execFileSync(NGINX, ['-t', '-e', join(tmp.dir, 'error.log'), '-c', conf], { stdio: 'pipe' });

test('the snippet as shipped passes nginx -t inside a server block, in both languages', { skip }, async () => {
  for (const language of ['en', 'ja']) {
    const conf = join(tmp.dir, `shipped-${language}.conf`);
    writeFileSync(conf, siteConfig(await freePort(), builders.buildNginxSnippet(language)));
    configTest(conf);
  }
});

test('with the password file set, nothing is served without credentials, an image under the site\'s own location included', { skip }, async () => {
  const passwordFile = join(tmp.dir, 'trelluna-tour.htpasswd');
  writeFileSync(passwordFile, kit[0].content, { mode: 0o644 });
  const port = await freePort();
  const conf = join(tmp.dir, 'site.conf');
  writeFileSync(conf, siteConfig(port, builders.buildNginxSnippet('en').replace(builders.HTPASSWD_PLACEHOLDER_PATH, passwordFile)));
  configTest(conf);
  const server = await startNginx(conf, port);
  try {
    const get = (path, auth) => fetch(`http://127.0.0.1:${port}${path}`, { headers: auth ? { Authorization: auth } : {} });
    for (const path of ['/', '/tour.json', '/images/a1_hall.jpg', '/images/a2_yard.webp']) {
      const anonymous = await get(path);
      assert.equal(anonymous.status, 401, path);
      assert.equal(anonymous.headers.get('www-authenticate'), 'Basic realm="Protected Tour"', path);
      assert.equal((await get(path, basic(USER, 'wrong'))).status, 401, path);
      assert.equal((await get(path, basic(USER, PASSWORD))).status, 200, path);
    }
    // The site's own location still answers the image, with its own headers.
    assert.ok((await get('/images/a1_hall.jpg', basic(USER, PASSWORD))).headers.get('expires'));
    for (const path of ['/.htaccess', ...kit.map((f) => `/${f.path}`)]) {
      assert.ok([401, 403].includes((await get(path)).status), path);
      assert.equal((await get(path, basic(USER, PASSWORD))).status, 403, path);
    }
  } finally {
    await server.stop();
  }
});

test('no name an export publishes a project file under is served as a page', { skip }, async () => {
  const names = join(tmp.dir, 'names');
  mkdirSync(names, { mode: 0o755 });
  const published = writePublishedNames(names);
  const port = await freePort();
  const conf = join(tmp.dir, 'names.conf');
  writeFileSync(conf, siteConfig(port, '', names));
  const server = await startNginx(conf, port);
  try {
    const typeOf = async (path) => (await fetch(`http://127.0.0.1:${port}${path}`)).headers.get('content-type');
    for (const path of published) assert.equal(isDocumentType(await typeOf(path)), false, `${path}: ${await typeOf(path)}`);
    // As they were, the same files would run as pages of the site.
    for (const path of ['/images/a_page.html', '/images/a_book.xhtml', '/images/a_feed.xml'])
      assert.equal(isDocumentType(await typeOf(path)), true, path);
  } finally {
    await server.stop();
  }
});
