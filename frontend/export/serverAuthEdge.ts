// The edge snippets of the server access-control kit: Basic Authentication in front of a tour on
// Cloudflare, Vercel and CloudFront. The code is the same in both languages; only comments differ.
import { AUTH_REALM, pickLanguage } from './serverAuthShared';

const HARD_CODED = ["// const AUTH_USER = 'admin';", "// const AUTH_PASS = 'swapthis';"];

const EQUAL_BYTES_JS = [
  'function timingSafeEqualBytes(a, b) {',
  '  if (a.length !== b.length) return false;',
  '  let diff = 0;',
  '  for (let i = 0; i < a.length; i++) diff |= a[i] ^ b[i];',
  '  return diff === 0;',
  '}',
];

/**
 * The shared check of the Cloudflare and Vercel snippets, as lines of a function body that has
 * `user`, `pass` and `header` in scope and returns `deny()` or `allow()`.
 */
const CHECK_BODY = [
  '  if (!user || !pass) return deny();',
  '  const match = /^basic\\s+(\\S.*)$/i.exec(header);',
  '  if (!match) return deny();',
  '  let decoded;',
  '  try {',
  '    decoded = Uint8Array.from(atob(match[1].trim()), (c) => c.charCodeAt(0));',
  '  } catch {',
  '    return deny();',
  '  }',
  '  const colon = decoded.indexOf(0x3a);',
  '  if (colon < 0) return deny();',
  '  const encoder = new TextEncoder();',
  '  // Both comparisons always run, so the answer time does not tell which part was wrong.',
  '  const userOk = timingSafeEqualBytes(decoded.subarray(0, colon), encoder.encode(user));',
  '  const passOk = timingSafeEqualBytes(decoded.subarray(colon + 1), encoder.encode(pass));',
  '  if (!userOk || !passOk) return deny();',
  '  return allow();',
];

const DENY_INIT = `{ status: 401, headers: { 'WWW-Authenticate': 'Basic realm="${AUTH_REALM}"' } }`;

/** Cloudflare Pages Functions middleware ("functions/_middleware.js"), also usable from a Worker. */
export function buildCloudflareWorker(language: string): string {
  const head = pickLanguage(language, {
    en: [
      '// Trelluna 360 - Basic Auth for Cloudflare Pages Functions / Workers',
      '// Cloudflare Pages: place this file as functions/_middleware.js.',
      '// Workers: call onRequest({ request, env, next }) from your fetch handler.',
      '// Set AUTH_USER and AUTH_PASS in the dashboard (Settings > Variables) or in wrangler.toml.',
      '// Never write the credentials into this code. Hard-coding them (NOT recommended) would look like:',
    ],
    ja: [
      '// Trelluna 360 - Cloudflare Pages Functions / Workers 用 Basic 認証',
      '// Cloudflare Pages: このファイルを functions/_middleware.js として配置してください。',
      '// Workers: fetch ハンドラから onRequest({ request, env, next }) を呼び出してください。',
      '// AUTH_USER と AUTH_PASS はダッシュボード (Settings > Variables) または wrangler.toml で設定してください。',
      '// 認証情報をコードに書かないでください。直接書く場合 (非推奨) は次のようになります:',
    ],
  });
  return [
    ...head,
    ...HARD_CODED,
    '',
    'function unauthorized() {',
    `  return new Response('Unauthorized', ${DENY_INIT});`,
    '}',
    '',
    ...EQUAL_BYTES_JS,
    '',
    'export async function onRequest(context) {',
    '  const { request, env, next } = context;',
    '  const user = env ? env.AUTH_USER : undefined;',
    '  const pass = env ? env.AUTH_PASS : undefined;',
    "  const header = request.headers.get('Authorization') || '';",
    '  const deny = unauthorized;',
    '  const allow = () => next();',
    ...CHECK_BODY,
    '}',
    '',
  ].join('\n');
}

/** Vercel Edge Middleware ("middleware.ts" at the repository root). */
export function buildVercelMiddleware(language: string): string {
  const head = pickLanguage(language, {
    en: [
      '// Trelluna 360 - Basic Auth for Vercel Edge Middleware',
      '// Place this file at the repository root as middleware.ts.',
      '// Set AUTH_USER and AUTH_PASS in the project settings (Settings > Environment Variables).',
      '// Never write the credentials into this code. Hard-coding them (NOT recommended) would look like:',
    ],
    ja: [
      '// Trelluna 360 - Vercel Edge Middleware 用 Basic 認証',
      '// このファイルをリポジトリのルートに middleware.ts として配置してください。',
      '// AUTH_USER と AUTH_PASS はプロジェクト設定 (Settings > Environment Variables) で設定してください。',
      '// 認証情報をコードに書かないでください。直接書く場合 (非推奨) は次のようになります:',
    ],
  });
  const matcher = pickLanguage(language, {
    en: '  // All paths; narrow this when only part of the site holds the tour.',
    ja: '  // すべてのパス。ツアーがサイトの一部だけにある場合は絞り込んでください。',
  });
  return [
    ...head,
    ...HARD_CODED,
    '',
    "import { NextRequest, NextResponse } from 'next/server';",
    '',
    'function unauthorized(): NextResponse {',
    `  return new NextResponse('Unauthorized', ${DENY_INIT});`,
    '}',
    '',
    'function timingSafeEqualBytes(a: Uint8Array, b: Uint8Array): boolean {',
    ...EQUAL_BYTES_JS.slice(1),
    '',
    'export function middleware(request: NextRequest): NextResponse {',
    '  const user = process.env.AUTH_USER;',
    '  const pass = process.env.AUTH_PASS;',
    "  const header = request.headers.get('authorization') || '';",
    '  const deny = unauthorized;',
    '  const allow = () => NextResponse.next();',
    ...CHECK_BODY.map((line) => line.replace('let decoded;', 'let decoded: Uint8Array;')),
    '}',
    '',
    'export const config = {',
    matcher,
    "  matcher: '/:path*',",
    '};',
    '',
  ].join('\n');
}

export const CLOUDFRONT_USER_PLACEHOLDER = 'REPLACE_WITH_USERNAME';
export const CLOUDFRONT_PASS_PLACEHOLDER = 'REPLACE_WITH_SECRT';

/** A CloudFront Function for the viewer-request event; the credentials are constants the user edits. */
export function buildCloudfrontFunction(language: string): string {
  const L = pickLanguage(language, {
    en: {
      head: [
        '// Trelluna 360 - Basic Auth for AWS CloudFront Functions (viewer request)',
        '// CloudFront Functions have no environment variables: write the credentials into the constants',
        '// below before deploying. Until both are changed every request is refused.',
        '// The runtime has neither Node.js buffers nor a text encoder, so Base64 decoding and UTF-8',
        '// encoding are done by hand and both sides are compared as bytes.',
        '// Usage:',
        '//   1. Rewrite USERNAME and PASSWORD below (in a copy outside the uploaded folder).',
        '//   2. Create a function in the CloudFront console and paste this code.',
        "//   3. Attach it to the distribution's Viewer Request event.",
      ],
      begin: '// ===== REWRITE THESE TWO VALUES =====',
      end: '// ===== END OF VALUES TO REWRITE =====',
      guard: [
        '// The shipped placeholders, spelt in pieces so that replacing the values above leaves them alone:',
        '// an unedited copy never accepts publicly known credentials.',
      ],
    },
    ja: {
      head: [
        '// Trelluna 360 - AWS CloudFront Functions (viewer request) 用 Basic 認証',
        '// CloudFront Functions には環境変数がありません。デプロイ前に下の定数へ認証情報を書き込んでください。',
        '// 両方を書き換えるまで、すべてのリクエストは拒否されます。',
        '// 実行環境には Node.js の Buffer も TextEncoder もないため、Base64 のデコードと UTF-8 の',
        '// エンコードを自前で行い、両者をバイト列として比較します。',
        '// 使い方:',
        '//   1. 下の USERNAME と PASSWORD を書き換える (アップロードするフォルダの外のコピーで)。',
        '//   2. CloudFront コンソールで関数を作成し、このコードを貼り付ける。',
        '//   3. ディストリビューションの Viewer Request イベントに関連付ける。',
      ],
      begin: '// ===== この 2 つの値を書き換えてください =====',
      end: '// ===== 書き換える値はここまで =====',
      guard: [
        '// 出荷時のプレースホルダー。上の値を置換しても変わらないよう分割して書いています。',
        '// 未編集のままでは、公開されている認証情報を決して受け付けません。',
      ],
    },
  });
  const split = (text: string) => `'${text.slice(0, 8)}' + '${text.slice(8)}'`;
  return [
    ...L.head,
    '',
    L.begin,
    `var USERNAME = '${CLOUDFRONT_USER_PLACEHOLDER}';`,
    `var PASSWORD = '${CLOUDFRONT_PASS_PLACEHOLDER}';`,
    L.end,
    '',
    ...L.guard,
    `var PLACEHOLDER_USERNAME = ${split(CLOUDFRONT_USER_PLACEHOLDER)};`,
    `var PLACEHOLDER_PASSWORD = ${split(CLOUDFRONT_PASS_PLACEHOLDER)};`,
    '',
    "var BASE64_CHARS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';",
    '',
    'function base64DecodeToBytes(text) {',
    "  var clean = '';",
    '  for (var i = 0; i < text.length; i++) {',
    '    if (BASE64_CHARS.indexOf(text.charAt(i)) >= 0) clean += text.charAt(i);',
    '  }',
    '  if (clean.length % 4 === 1) return [];',
    '  var bytes = [];',
    '  for (var j = 0; j < clean.length; j += 4) {',
    '    var group = clean.substring(j, j + 4);',
    '    var bits = 0;',
    '    for (var k = 0; k < 4; k++) {',
    '      bits = bits * 64 + (k < group.length ? BASE64_CHARS.indexOf(group.charAt(k)) : 0);',
    '    }',
    '    bytes.push((bits >> 16) & 255);',
    '    if (group.length > 2) bytes.push((bits >> 8) & 255);',
    '    if (group.length > 3) bytes.push(bits & 255);',
    '  }',
    '  return bytes;',
    '}',
    '',
    'function utf8EncodeToBytes(text) {',
    '  var bytes = [];',
    '  for (var i = 0; i < text.length; i++) {',
    '    var c = text.charCodeAt(i);',
    '    if (c < 0x80) {',
    '      bytes.push(c);',
    '    } else if (c < 0x800) {',
    '      bytes.push(0xc0 | (c >> 6), 0x80 | (c & 63));',
    '    } else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length &&',
    '        text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff) {',
    '      var cp = 0x10000 + ((c - 0xd800) << 10) + (text.charCodeAt(i + 1) - 0xdc00);',
    '      i++;',
    '      bytes.push(0xf0 | (cp >> 18), 0x80 | ((cp >> 12) & 63), 0x80 | ((cp >> 6) & 63), 0x80 | (cp & 63));',
    '    } else {',
    '      bytes.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));',
    '    }',
    '  }',
    '  return bytes;',
    '}',
    '',
    EQUAL_BYTES_JS[0],
    ...EQUAL_BYTES_JS.slice(1).map((line) => line.replace(/\blet\b/g, 'var')),
    '',
    'function unauthorized() {',
    '  return {',
    '    statusCode: 401,',
    "    statusDescription: 'Unauthorized',",
    `    headers: { 'www-authenticate': { value: 'Basic realm="${AUTH_REALM}"' } },`,
    '  };',
    '}',
    '',
    'function handler(event) {',
    '  var request = event.request;',
    '  if (USERNAME === PLACEHOLDER_USERNAME || PASSWORD === PLACEHOLDER_PASSWORD) return unauthorized();',
    "  var expected = utf8EncodeToBytes(USERNAME + ':' + PASSWORD);",
    '  var header = request.headers.authorization;',
    "  if (!header || header.value.substring(0, 6).toLowerCase() !== 'basic ') return unauthorized();",
    '  var decoded = base64DecodeToBytes(header.value.substring(6));',
    '  if (!timingSafeEqualBytes(decoded, expected)) return unauthorized();',
    '  return request;',
    '}',
    '',
  ].join('\n');
}
