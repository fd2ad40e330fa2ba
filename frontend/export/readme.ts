// The read-me of a web-server or PWA export and the Apache configuration at the tour's root.
import { pickLanguage } from './serverAuthShared';

export type ReadmeKind = 'pwa' | 'webserver';

const RULE = '────────────────────────────────────────';

// Image names follow asset ids, and a panorama baked again keeps its name: a long "immutable"
// cache would keep the old (unmasked) picture with returning visitors, so both read-mes advise the
// 30-day rule that the shipped .htaccess applies.
const CACHE_EN = [
  '- Files under images/ (and other media and fonts): "Cache-Control: public, max-age=2592000" (30 days).',
  '  Do not make them "immutable" or cache them for a year: a panorama that is baked again (for',
  '  example with a new privacy mosaic) keeps its file name, and visitors would keep the old image.',
  '- index.html, sw.js, manifest.json, tour.json and all scripts and styles: "Cache-Control: no-cache,',
  '  must-revalidate", so that a new export reaches returning visitors.',
  '- [Apache] The .htaccess written with the export already applies exactly these rules.',
];

const CACHE_JA = [
  '- images/ 以下のファイル (その他のメディアとフォント): "Cache-Control: public, max-age=2592000" (30 日)。',
  '  "immutable" や 1 年のキャッシュにはしないでください。再ベイクしたパノラマ (新しいモザイクを',
  '  かけた場合など) はファイル名が変わらないため、訪問者に古い画像が残り続けます。',
  '- index.html, sw.js, manifest.json, tour.json とすべてのスクリプト・スタイル: "Cache-Control: no-cache,',
  '  must-revalidate"。新しい書き出しが再訪問者に届くようにするためです。',
  '- [Apache] 書き出しに含まれる .htaccess がすでにこのルールを適用しています。',
];

const NGINX_COMPRESSION = [
  RULE,
  'gzip on;',
  'gzip_types text/html application/javascript application/json image/svg+xml;',
  'gzip_min_length 1024;',
  '# brotli on;',
  '# brotli_types text/html application/javascript application/json image/svg+xml;',
  RULE,
];

const WEBSERVER_EN = [
  'Trelluna 360 - Web Server Deploy',
  '',
  '===== IMPORTANT =====',
  'This folder is meant to be served by a web server.',
  'Opening index.html by double-click shows a black screen: the browser blocks access to local files (CORS).',
  '',
  '===== Testing locally =====',
  'Start a simple HTTP server in this folder, then open the address it shows.',
  '',
  '[Option A: Python (3.x)]',
  '  python -m http.server 8000',
  '  then open http://localhost:8000/',
  '',
  '[Option B: Node.js]',
  '  npx serve .',
  '',
  '[Option C: VS Code]',
  '  Install the Live Server extension, right-click index.html and choose "Open with Live Server".',
  '',
  '===== Production deployment =====',
  '- Upload all files to your web server.',
  '- HTTPS is recommended, and required for WebXR (VR) and the gyroscope.',
  '- The bundled .htaccess is for Apache only (Nginx users can ignore it)',
  '',
  '===== Server-side compression (optional, faster transfer) =====',
  'This is guidance for your hosting server; the export itself does not compress anything.',
  '- Enable gzip or brotli for HTML and JS.',
  '- Static hosts usually compress automatically.',
  '- Images are already compressed and need nothing more.',
  '[Apache] The bundled .htaccess includes mod_deflate / mod_brotli settings.',
  '[Nginx] Add to your server block:',
  ...NGINX_COMPRESSION,
  '',
  '===== Server-side cache settings (recommended) =====',
  ...CACHE_EN,
  '',
  '===== About CDN delivery (for large tours: 300+ scenes, 1GB+) =====',
  'Consider a CDN for large tours: it absorbs the load spike after release and saves origin bandwidth.',
  '',
];

const WEBSERVER_JA = [
  'Trelluna 360 - Web サーバー向け書き出し',
  '',
  '===== 重要 =====',
  'このフォルダは Web サーバーで配信するためのものです。',
  'index.html をダブルクリックで開くと黒い画面になります。ブラウザがローカルファイルへのアクセスを禁止しているためです (CORS)。',
  '',
  '===== ローカルでの確認 =====',
  'このフォルダで簡易 HTTP サーバーを起動し、表示されたアドレスを開いてください。',
  '',
  '[方法 A: Python (3.x)]',
  '  python -m http.server 8000',
  '  その後 http://localhost:8000/ を開く',
  '',
  '[方法 B: Node.js]',
  '  npx serve .',
  '',
  '[方法 C: VS Code]',
  '  Live Server 拡張機能を入れ、index.html を右クリックして「Open with Live Server」を選ぶ。',
  '',
  '===== 本番環境への公開 =====',
  '- すべてのファイルを Web サーバーにアップロードしてください。',
  '- HTTPS を推奨します。WebXR (VR) とジャイロスコープには HTTPS が必須です。',
  '- 同梱の .htaccess は Apache 専用です (Nginx では無視して構いません)',
  '',
  '===== サーバー側の圧縮 (任意、転送の高速化) =====',
  'これはホスティングサーバー向けの案内です。書き出し自体は何も圧縮しません。',
  '- HTML と JS に gzip または brotli を有効にしてください。',
  '- 静的ホスティングは通常自動で圧縮します。',
  '- 画像はすでに圧縮されているため追加の圧縮は不要です。',
  '[Apache] 同梱の .htaccess に mod_deflate / mod_brotli の設定が含まれています。',
  '[Nginx] server ブロックに次を追加してください:',
  ...NGINX_COMPRESSION,
  '',
  '===== サーバー側のキャッシュ設定 (推奨) =====',
  ...CACHE_JA,
  '',
  '===== CDN 配信について (大規模ツアー: 300 シーン以上、1GB 以上) =====',
  '大規模なツアーでは CDN を検討してください。公開直後のアクセス集中を吸収し、オリジンの帯域を節約できます。',
  '',
];

const PWA_EN = [
  'Trelluna 360 - PWA (Progressive Web App) Deploy',
  '',
  '===== IMPORTANT: HTTPS required =====',
  'The service worker works only over HTTPS or on localhost.',
  'Over plain HTTP, offline use and installation are disabled.',
  '',
  '===== Deployment steps =====',
  '1. Upload all files to an HTTPS web server.',
  '2. Open index.html in a browser.',
  '3. Install it with the browser\'s "Install" button.',
  '',
  '===== Testing locally =====',
  '[Option A: Python (3.x)]',
  '  python -m http.server 8000',
  '  then open http://localhost:8000/ (localhost needs no HTTPS)',
  '',
  '[Option B: Node.js]',
  '  npx serve .',
  '',
  '===== Files included =====',
  '- index.html     main page',
  '- manifest.json  PWA manifest',
  '- sw.js          service worker (offline cache)',
  '- images/        panorama images',
  '',
  '===== Recommended server-side settings (optional) =====',
  '- Enable gzip or brotli for HTML and JS.',
  ...CACHE_EN,
  '- For large tours (300+ scenes, 1GB+) consider a CDN.',
  '',
];

const PWA_JA = [
  'Trelluna 360 - PWA (プログレッシブ Web アプリ) 向け書き出し',
  '',
  '===== 重要: HTTPS が必須です =====',
  'サービスワーカーは HTTPS または localhost でのみ動作します。',
  'HTTP ではオフライン利用とインストールが無効になります。',
  '',
  '===== 公開の手順 =====',
  '1. すべてのファイルを HTTPS の Web サーバーにアップロードします。',
  '2. ブラウザで index.html を開きます。',
  '3. ブラウザの「インストール」ボタンでインストールします。',
  '',
  '===== ローカルでの確認 =====',
  '[方法 A: Python (3.x)]',
  '  python -m http.server 8000',
  '  その後 http://localhost:8000/ を開く (localhost では HTTPS は不要)',
  '',
  '[方法 B: Node.js]',
  '  npx serve .',
  '',
  '===== 含まれるファイル =====',
  '- index.html     メインページ',
  '- manifest.json  PWA マニフェスト',
  '- sw.js          サービスワーカー (オフラインキャッシュ)',
  '- images/        パノラマ画像',
  '',
  '===== 推奨するサーバー側の設定 (任意) =====',
  '- HTML と JS に gzip または brotli を有効にしてください。',
  ...CACHE_JA,
  '- 大規模なツアー (300 シーン以上、1GB 以上) では CDN を検討してください。',
  '',
];

export const README_WEBSERVER = { ja: WEBSERVER_JA.join('\n'), en: WEBSERVER_EN.join('\n') };
export const README_PWA = { ja: PWA_JA.join('\n'), en: PWA_EN.join('\n') };

/** The read-me of an export: the PWA one for "pwa", the web-server one for anything else. */
export function buildReadme(kind: ReadmeKind | string, language: string): string {
  return pickLanguage(language, kind === 'pwa' ? README_PWA : README_WEBSERVER);
}

const HTACCESS = [
  '# Trelluna 360 export - Apache config',
  'AddType image/jpeg .jpg .jpeg',
  'AddType image/webp .webp',
  'AddType application/javascript .js .cjs .mjs',
  '<IfModule mod_headers.c>',
  '  # Long-lived cache for static assets (images, media, fonts)',
  '  Header set Cache-Control "public, max-age=2592000" "expr=%{REQUEST_URI} =~ m#\\.(jpe?g|png|gif|webp|avif|svg|ico|mp4|webm|ogg|mp3|wav|woff2?|ttf|otf|eot)$#"',
  '  # The entry page, service worker, manifest, tour data and all scripts and styles must always be',
  '  # revalidated, otherwise a redeployed tour never reaches returning visitors.',
  '  # Matched on the resolved file name, and on a path ending in "/" so that a tour folder\'s address is covered.',
  '  # Declared last so that it wins over the rule above.',
  '  Header set Cache-Control "no-cache, must-revalidate" "expr=%{REQUEST_FILENAME} =~ m#(^|/)(index\\.html|sw\\.js|manifest\\.json|tour\\.json)$|\\.(js|cjs|mjs|css)$|/$#"',
  '</IfModule>',
  '# Compress text assets (HTML / JS / JSON). Images are already compressed.',
  '<IfModule mod_brotli.c>',
  '  AddOutputFilterByType BROTLI_COMPRESS text/html application/javascript application/json image/svg+xml',
  '</IfModule>',
  '<IfModule mod_deflate.c>',
  '  AddOutputFilterByType DEFLATE text/html application/javascript application/json image/svg+xml',
  '</IfModule>',
  '',
].join('\n');

/** The ".htaccess" at the root of a web-server export. */
export function buildHtaccess(): string {
  return HTACCESS;
}
