// Video links of the two embeddable services, and the other outside addresses media windows use.
import { isDocumentCopy } from '../../core/ownFiles';

/** Host names of the outside services (settings of this implementation). */
export const MEDIA_HOSTS = {
  youtubeMain: 'youtube.com',
  youtubeShort: 'youtu.be',
  youtubeEmbed: 'https://www.youtube.com',
  vimeoMain: 'vimeo.com',
  vimeoPlayer: 'player.vimeo.com',
  officeViewer: 'https://view.officeapps.live.com',
};

export interface EmbedResult {
  url: string;
  provider: 'youtube' | 'vimeo' | 'generic';
}

export function parseYouTubeSec(t: string | null | undefined): number | null {
  if (t == null) return null;
  let s = String(t);
  if (s.endsWith('s')) s = s.slice(0, -1);
  if (/^\d+$/.test(s)) {
    const n = Number(s);
    return n > 0 ? n : null;
  }
  const m = /^(?:(\d+)h)?(?:(\d+)m)?(?:(\d+)s?)?/.exec(String(t));
  if (!m) return null;
  const total = Number(m[1] ?? 0) * 3600 + Number(m[2] ?? 0) * 60 + Number(m[3] ?? 0);
  return total > 0 ? total : null;
}

function matchYouTube(u: URL): EmbedResult | null {
  const host = u.hostname.replace(/^www\./, '').replace(/^m\./, '');
  let id: string | null = null;
  let start: number | null = null;
  if (host === MEDIA_HOSTS.youtubeMain) {
    if (u.pathname === '/watch') {
      id = u.searchParams.get('v');
      start = parseYouTubeSec(u.searchParams.get('t'));
    } else if (u.pathname.startsWith('/shorts/')) {
      id = u.pathname.split('/')[2] || null;
    } else if (u.pathname.startsWith('/embed/')) {
      return { url: u.href, provider: 'youtube' };
    }
  } else if (host === MEDIA_HOSTS.youtubeShort) {
    id = u.pathname.replace(/^\//, '') || null;
    start = parseYouTubeSec(u.searchParams.get('t'));
  }
  if (!id) return null;
  const url = `${MEDIA_HOSTS.youtubeEmbed}/embed/${encodeURIComponent(id)}${start ? `?start=${start}` : ''}`;
  return { url, provider: 'youtube' };
}

function matchVimeo(u: URL): EmbedResult | null {
  const host = u.hostname.replace(/^www\./, '');
  if (host === MEDIA_HOSTS.vimeoMain) {
    const last = u.pathname.split('/').filter(Boolean).pop() ?? '';
    if (/^\d+$/.test(last)) return { url: `https://${MEDIA_HOSTS.vimeoPlayer}/video/${last}`, provider: 'vimeo' };
    return null;
  }
  if (host === MEDIA_HOSTS.vimeoPlayer) return { url: u.href, provider: 'vimeo' };
  return null;
}

export function toEmbedUrl(url: string): EmbedResult {
  let parsed: URL | null = null;
  try {
    parsed = new URL(url);
  } catch {
    parsed = null;
  }
  // Only web addresses become players: a javascript: address with a player's host would run.
  if (parsed && (parsed.protocol === 'https:' || parsed.protocol === 'http:')) {
    const hit = matchYouTube(parsed) ?? matchVimeo(parsed);
    if (hit) return hit;
  }
  return { url, provider: 'generic' };
}

/** Whether a document address may stand behind a download link (nothing that runs script). */
export function isDownloadableUrl(src: string, base = window.location.href): boolean {
  try {
    return ['http:', 'https:', 'file:', 'blob:', 'data:'].includes(new URL(String(src ?? ''), base).protocol);
  } catch {
    return false;
  }
}

/**
 * The address of the online Office viewer for a document whose own address is a web one; else null.
 * A file of the tour is never sent there: that would hand the tour's address to an outside service,
 * which cannot reach a local or protected tour anyway.
 */
export function officeViewerUrl(src: string): string | null {
  const text = String(src ?? '');
  if (!/^https?:\/\//i.test(text)) return null;
  let absolute: URL;
  try {
    absolute = new URL(text);
  } catch {
    return null;
  }
  return `${MEDIA_HOSTS.officeViewer}/op/embed.aspx?src=${encodeURIComponent(absolute.href)}`;
}

export interface FramePolicy {
  url: string;
  /** The frame's sandbox: it may run, but never navigate the tour's page. */
  sandbox: string;
  /**
   * The tour's text copy of a page: the frame's document is built from its text (`srcdoc`), as
   * the file at its address only shows its source.
   */
  fromText?: true;
}

/** Another site's page keeps its own origin (its sign-in, its storage) and cannot reach ours. */
const FOREIGN_FRAME_SANDBOX = 'allow-scripts allow-same-origin allow-forms allow-popups allow-presentation';
/**
 * A file beside the page (the tour's own HTML or SVG) would share the page's origin and could
 * script it: it runs in an opaque origin instead.
 */
const OWN_FRAME_SANDBOX = 'allow-scripts allow-forms allow-popups allow-presentation';

/** Frames load only http, https or the page's own files, always sandboxed; none gets the page's rights. */
export function framePolicy(src: string, base = window.location.href): FramePolicy | null {
  let absolute: URL;
  let page: URL;
  try {
    page = new URL(base);
    absolute = new URL(String(src ?? ''), page);
  } catch {
    return null;
  }
  const web = absolute.protocol === 'http:' || absolute.protocol === 'https:';
  const pageFolder = page.href.slice(0, page.href.lastIndexOf('/') + 1);
  const ownFile = absolute.protocol === page.protocol && absolute.href.startsWith(pageFolder);
  if (!web && !ownFile) return null;
  const sameOrigin = absolute.origin === page.origin && absolute.origin !== 'null';
  const policy: FramePolicy = { url: absolute.href, sandbox: ownFile || sameOrigin ? OWN_FRAME_SANDBOX : FOREIGN_FRAME_SANDBOX };
  if (ownFile && isDocumentCopy(absolute.pathname)) policy.fromText = true;
  return policy;
}
