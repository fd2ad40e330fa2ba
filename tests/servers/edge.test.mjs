// The kit's edge snippets run under Node against a table of Authorization headers: the Cloudflare
// middleware as a module, the Vercel middleware through a stand-in for its framework import, and
// the CloudFront function in a bare context, as its runtime has no modules.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { runInNewContext } from 'node:vm';
import { basic, exportBuilders, importBundled, tempFolder } from './lib/kit.mjs';

const USER = 'gäst';
// A ":" inside the password: only the first one separates the user name.
const PASSWORD = 'pä:ss ✓😀';
const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');

/** [case, Authorization header or null, passes]. */
const HEADERS = [
  ['no header', null, false],
  ['the right credentials', basic(USER, PASSWORD), true],
  ['the scheme in lower case', `basic ${b64(`${USER}:${PASSWORD}`)}`, true],
  ['another scheme', `Bearer ${b64(`${USER}:${PASSWORD}`)}`, false],
  ['the scheme alone', 'Basic ', false],
  ['no colon', `Basic ${b64(`${USER}${PASSWORD}`)}`, false],
  ['a wrong user', basic('gast', PASSWORD), false],
  ['a wrong password', basic(USER, 'pä:ss ✓'), false],
  ['an empty password', basic(USER, ''), false],
  ['Latin-1 bytes instead of UTF-8', `Basic ${Buffer.from(`${USER}:${PASSWORD}`, 'latin1').toString('base64')}`, false],
];

let tmp;
let builders;
let cloudflare;
let vercel;

before(async () => {
  builders = await exportBuilders();
  tmp = tempFolder('trelluna-edge-');
  const worker = join(tmp.dir, 'cloudflare-worker.mjs');
  writeFileSync(worker, builders.buildCloudflareWorker('en'));
  cloudflare = await import(pathToFileURL(worker).href);
  const middleware = join(tmp.dir, 'middleware.ts');
  writeFileSync(middleware, builders.buildVercelMiddleware('ja'));
  const stub = join(tmp.dir, 'next-server.mjs');
  writeFileSync(
    stub,
    [
      'export class NextRequest extends Request {}',
      'export class NextResponse extends Response {',
      "  static next() { return new NextResponse('next', { status: 200 }); }",
      '}',
    ].join('\n'),
  );
  vercel = await importBundled([middleware], { alias: { 'next/server': stub } });
});

after(() => tmp?.remove());

async function assertRefused(res, name) {
  assert.equal(res.status, 401, name);
  assert.equal(await res.text(), 'Unauthorized', name);
  assert.equal(res.headers.get('www-authenticate'), 'Basic realm="Protected Tour"', name);
}

const request = (header) => new Request('https://tour.example/images/a.jpg', { headers: header === null ? {} : { Authorization: header } });

test('the Cloudflare middleware passes only the right credentials and fails closed without its variables', async () => {
  const env = { AUTH_USER: USER, AUTH_PASS: PASSWORD };
  const run = (header, vars) =>
    cloudflare.onRequest({ request: request(header), env: vars, next: () => new Response('next', { status: 200 }) });
  for (const [name, header, passes] of HEADERS) {
    const res = await run(header, env);
    if (passes) assert.equal(await res.text(), 'next', name);
    else await assertRefused(res, name);
  }
  for (const vars of [{}, { AUTH_USER: USER }, { AUTH_PASS: PASSWORD }, { AUTH_USER: '', AUTH_PASS: '' }, undefined]) {
    await assertRefused(await run(basic(vars?.AUTH_USER ?? '', vars?.AUTH_PASS ?? ''), vars), JSON.stringify(vars));
  }
  await assertRefused(await run('Basic !!!', env), 'not Base64');
});

test('the Vercel middleware gives the same answers, reading the process environment', async () => {
  const saved = { ...process.env };
  try {
    process.env.AUTH_USER = USER;
    process.env.AUTH_PASS = PASSWORD;
    for (const [name, header, passes] of HEADERS) {
      const res = vercel.middleware(request(header));
      if (passes) assert.equal(await res.text(), 'next', name);
      else await assertRefused(res, name);
    }
    delete process.env.AUTH_PASS;
    await assertRefused(vercel.middleware(request(basic(USER, ''))), 'no AUTH_PASS');
    assert.deepEqual(vercel.config, { matcher: '/:path*' });
  } finally {
    process.env = saved;
  }
});

/** The CloudFront handler of a copy whose constants were rewritten as the read-me tells (or not). */
function cloudfront(language, credentials) {
  let code = builders.buildCloudfrontFunction(language);
  if (credentials) {
    code = code
      .replaceAll(builders.CLOUDFRONT_USER_PLACEHOLDER, credentials.user)
      .replaceAll(builders.CLOUDFRONT_PASS_PLACEHOLDER, credentials.password);
  }
  return runInNewContext(`${code}\nhandler;`, {});
}

function cloudfrontRefused(result, name) {
  // Read across the context's border: its objects have prototypes of their own.
  assert.deepEqual(
    JSON.parse(JSON.stringify(result)),
    { statusCode: 401, statusDescription: 'Unauthorized', headers: { 'www-authenticate': { value: 'Basic realm="Protected Tour"' } } },
    name,
  );
}

test('the CloudFront function passes only the right bytes once its constants are rewritten', () => {
  for (const language of ['en', 'ja']) {
    const handler = cloudfront(language, { user: USER, password: PASSWORD });
    for (const [name, header, passes] of [...HEADERS, ['a stray last character', `${basic(USER, PASSWORD)}A`, false]]) {
      const req = { uri: '/images/a.jpg', headers: header === null ? {} : { authorization: { value: header } } };
      const result = handler({ request: req });
      if (passes) assert.equal(result, req, name);
      else cloudfrontRefused(result, name);
    }
  }
});

test('an unedited CloudFront function refuses even its own placeholder credentials', () => {
  const placeholder = basic(builders.CLOUDFRONT_USER_PLACEHOLDER, builders.CLOUDFRONT_PASS_PLACEHOLDER);
  for (const language of ['en', 'ja']) {
    cloudfrontRefused(cloudfront(language)({ request: { headers: { authorization: { value: placeholder } } } }), language);
  }
  // A copy with only the user rewritten still carries a publicly known password.
  const half = builders.buildCloudfrontFunction('en').replace(`'${builders.CLOUDFRONT_USER_PLACEHOLDER}'`, `'${USER}'`);
  const handler = runInNewContext(`${half}\nhandler;`, {});
  cloudfrontRefused(handler({ request: { headers: { authorization: { value: basic(USER, builders.CLOUDFRONT_PASS_PLACEHOLDER) } } } }), 'half');
});
