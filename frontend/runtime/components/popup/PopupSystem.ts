// Floating windows inside the viewer: media of media hotspots, attachment previews, modal messages.
import type { InfoAttachment, RuntimeHotspot } from '../types';
import { TAG } from '../types';
import { sanitizeHtml } from '../sanitize';
import { guardLinks } from '../../core/ownFiles';
import { InfoCard } from '../infocard/InfoCard';
import { escapeAttr } from './escape';
import { framePolicy, isDownloadableUrl, officeViewerUrl, toEmbedUrl } from './embed';
import { initPdfViewer, type PdfViewerHandle } from './pdfViewer';

export { escapeAttr };

export interface WindowOptions {
  title?: string;
  contentHtml?: string;
  width?: number;
  height?: number;
  modal?: boolean;
  trustedHtml?: boolean;
}

export function defaultTitleForMedia(type: string | undefined): string {
  switch (type) {
    case 'image':
      return '画像';
    case 'video':
      return '動画';
    case 'audio':
      return '音声';
    case 'pdf':
      return 'PDFドキュメント';
    case 'office':
      return 'Officeドキュメント';
    default:
      return 'コンテンツ';
  }
}

export function defaultWidthForMedia(type: string | undefined): number {
  if (type === 'audio') return 360;
  if (type === 'pdf' || type === 'office' || type === 'iframe') return 800;
  return 600;
}

export function defaultHeightForMedia(type: string | undefined, containerHeight: number): number {
  switch (type) {
    case 'audio':
      return 140;
    case 'pdf':
      return Math.max(400, Math.round(containerHeight * 0.93));
    case 'office':
    case 'iframe':
      return 620;
    default:
      return 450;
  }
}

const FILL = 'position:absolute;inset:0;width:100%;height:100%;border:0;';

/** A window side from the tour document: a finite positive number of pixels, else the fallback. */
function windowSide(value: unknown, fallback: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

export function buildMediaBody(hotspot: RuntimeHotspot): string {
  const src = String(hotspot.src ?? '');
  const s = escapeAttr(src);
  const title = escapeAttr(hotspot.title ?? '');
  switch (hotspot.mediaType) {
    case 'image':
      return (
        `<div style="${FILL}background:#000;display:flex;align-items:center;justify-content:center;">` +
        `<img src="${s}" alt="${title}" style="max-width:100%;max-height:100%;object-fit:contain;"></div>`
      );
    case 'video': {
      const embed = toEmbedUrl(src);
      if (embed.provider !== 'generic') {
        return (
          `<iframe src="${escapeAttr(embed.url)}" title="${title}" style="${FILL}" ` +
          'allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share; fullscreen" ' +
          'allowfullscreen referrerpolicy="no-referrer-when-downgrade"></iframe>'
        );
      }
      return `<video src="${s}" controls playsinline style="${FILL}background:#000;"></video>`;
    }
    case 'audio':
      return (
        '<div style="position:absolute;inset:0;display:flex;align-items:center;justify-content:center;padding:20px;box-sizing:border-box;">' +
        `<audio src="${s}" controls style="width:100%;"></audio></div>`
      );
    case 'office': {
      const viewer = officeViewerUrl(src);
      if (viewer) return `<iframe src="${escapeAttr(viewer)}" title="Office Document" style="${FILL}"></iframe>`;
      const name = src.split('/').pop() || 'document';
      return (
        '<div style="position:absolute;inset:0;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:16px;color:#333;">' +
        '<div style="font-size:32px;">📄</div>' +
        '<div style="font-size:14px;text-align:center;">このドキュメントはオフライン環境では<br>インライン表示できません</div>' +
        (isDownloadableUrl(src)
          ? `<a href="${s}" download="${escapeAttr(name)}" style="background:#0078d4;color:#fff;padding:8px 16px;border-radius:4px;text-decoration:none;">ダウンロード</a>`
          : '') +
        '</div>'
      );
    }
    case 'pdf':
      return '';
    default: {
      const policy = framePolicy(src);
      if (!policy) {
        console.warn(`${TAG} refused to frame an address that is not http, https or the page's own file:`, src);
        return '<div style="position:absolute;inset:0;display:flex;align-items:center;justify-content:center;color:#333;font-size:14px;">⚠️</div>';
      }
      const address = policy.fromText ? 'data-pano-from-text' : 'src';
      return `<iframe ${address}="${escapeAttr(policy.url)}" title="${title}" sandbox="${policy.sandbox}" style="${FILL}"></iframe>`;
    }
  }
}

/**
 * Gives a frame of the tour's own page its document, built from the page's published text inside
 * the frame's sandbox. Where the text cannot be read (a tour opened from disk), the frame shows
 * the file as its address gives it: its source.
 */
export async function fillFrameFromText(frame: HTMLIFrameElement): Promise<void> {
  const url = frame.getAttribute('data-pano-from-text') ?? '';
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    frame.srcdoc = await response.text();
  } catch (err) {
    console.warn(`${TAG} could not read the page of a media window:`, url, err);
    frame.src = url;
  }
}

export class PopupSystem {
  readonly infoCard: InfoCard;
  private readonly ownsCard: boolean;
  private windows: HTMLDivElement[] = [];
  private zCounter = 100;
  private pdfViewers = new Map<HTMLDivElement, PdfViewerHandle>();

  constructor(
    private readonly container: HTMLElement,
    infoCard: InfoCard | null = null,
  ) {
    if (infoCard) {
      this.infoCard = infoCard;
      this.ownsCard = false;
    } else {
      this.infoCard = new InfoCard(container);
      this.ownsCard = true;
      this.infoCard.setPreviewHandler((att) => this.showAttachmentPreview(att));
    }
  }

  getOpenWindows(): HTMLDivElement[] {
    return this.windows.slice();
  }

  showMedia(hotspot: RuntimeHotspot): HTMLDivElement {
    const type = hotspot.mediaType;
    const height = defaultHeightForMedia(type, this.container.clientHeight);
    const layer = this.showWindow({
      title: hotspot.title || defaultTitleForMedia(type),
      width: windowSide(hotspot.windowWidth, defaultWidthForMedia(type)),
      height: windowSide(hotspot.windowHeight, height),
      contentHtml: type === 'pdf' ? '' : buildMediaBody(hotspot),
      trustedHtml: true,
    });
    if (type === 'pdf') {
      const body = layer.querySelector<HTMLElement>('.skyweavejs-window-body');
      if (body) this.pdfViewers.set(layer, initPdfViewer(body, String(hotspot.src ?? '')));
    }
    const page = layer.querySelector<HTMLIFrameElement>('iframe[data-pano-from-text]');
    if (page) void fillFrameFromText(page);
    return layer;
  }

  showAttachmentPreview(att: Pick<InfoAttachment, 'src' | 'name'>): HTMLDivElement {
    const ext = att.name.slice(att.name.lastIndexOf('.') + 1).toLowerCase();
    return this.showMedia({
      id: '__tl360_attachment_preview',
      type: 'media',
      position: { hlookat: 0, vlookat: 0 },
      title: att.name,
      mediaType: att.name.includes('.') && ext === 'pdf' ? 'pdf' : 'image',
      src: att.src,
    });
  }

  showInfo(hotspot: RuntimeHotspot): void {
    this.infoCard.show(hotspot, null);
  }

  show(title: string, html: string): HTMLDivElement {
    return this.showWindow({ title, contentHtml: html, modal: true });
  }

  showWindow(opts: WindowOptions): HTMLDivElement {
    const w = windowSide(opts.width, 480);
    const h = windowSide(opts.height, 320);
    const W = this.container.clientWidth;
    const H = this.container.clientHeight;
    const left = Math.max(8, Math.floor((W - w) / 2));
    const top = Math.max(8, Math.floor((H - h) / 2));
    const layer = document.createElement('div');
    layer.className = 'skyweavejs-window-layer';
    layer.style.cssText = opts.modal
      ? 'position:absolute;inset:0;pointer-events:auto;background:rgba(0,0,0,0.45);backdrop-filter:blur(2px);'
      : 'position:absolute;inset:0;pointer-events:none;background:transparent;';
    layer.style.zIndex = String(++this.zCounter);

    const frame = document.createElement('div');
    frame.className = 'skyweavejs-window';
    frame.style.cssText =
      `position:absolute;left:${left}px;top:${top}px;width:${w}px;height:${h}px;min-width:240px;min-height:180px;` +
      'max-width:95%;max-height:95%;background:#fff;color:#222;border-radius:8px;box-shadow:0 14px 50px rgba(0,0,0,0.55);' +
      'display:flex;flex-direction:column;overflow:hidden;pointer-events:auto;resize:both;box-sizing:border-box;';

    const bar = document.createElement('div');
    bar.className = 'skyweavejs-window-titlebar';
    bar.style.cssText =
      'display:flex;align-items:center;justify-content:space-between;padding:8px 10px 8px 14px;' +
      'background:linear-gradient(to bottom, #2c3340, #1f242e);color:#fff;font-size:13px;font-weight:600;cursor:move;' +
      'user-select:none;flex-shrink:0;';
    const titleEl = document.createElement('span');
    titleEl.className = 'skyweavejs-window-title';
    titleEl.style.cssText = 'white-space:nowrap;overflow:hidden;text-overflow:ellipsis;min-width:0;';
    titleEl.textContent = opts.title ?? '';
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'skyweavejs-window-close';
    close.textContent = '×';
    close.setAttribute('aria-label', '閉じる');
    close.style.cssText =
      'background:transparent;color:#fff;border:none;font-size:20px;min-width:44px;min-height:44px;border-radius:3px;cursor:pointer;';
    close.addEventListener('pointerenter', () => (close.style.background = 'rgba(255,80,80,0.4)'));
    close.addEventListener('pointerleave', () => (close.style.background = 'transparent'));
    close.addEventListener('click', () => this.closeWindow(layer));
    bar.append(titleEl, close);

    const body = document.createElement('div');
    body.className = 'skyweavejs-window-body';
    body.style.cssText = 'flex:1;min-height:0;overflow:hidden;position:relative;background:#fff;';
    body.innerHTML = opts.trustedHtml ? opts.contentHtml ?? '' : sanitizeHtml(opts.contentHtml ?? '');
    if (!opts.trustedHtml) guardLinks(body);

    bar.addEventListener('pointerdown', (e) => {
      if (e.target instanceof Element && e.target.closest('button')) return;
      const sx = e.clientX;
      const sy = e.clientY;
      const l0 = parseFloat(frame.style.left) || 0;
      const t0 = parseFloat(frame.style.top) || 0;
      try {
        bar.setPointerCapture(e.pointerId);
      } catch {
        /* ignore */
      }
      const move = (ev: PointerEvent) => {
        frame.style.left = `${l0 + ev.clientX - sx}px`;
        frame.style.top = `${t0 + ev.clientY - sy}px`;
      };
      const end = () => {
        bar.removeEventListener('pointermove', move);
        bar.removeEventListener('pointerup', end);
        bar.removeEventListener('pointercancel', end);
      };
      bar.addEventListener('pointermove', move);
      bar.addEventListener('pointerup', end);
      bar.addEventListener('pointercancel', end);
    });
    frame.addEventListener('mousedown', () => {
      layer.style.zIndex = String(++this.zCounter);
    });
    if (opts.modal) {
      layer.addEventListener('click', (e) => {
        if (e.target === layer) this.closeWindow(layer);
      });
    }
    frame.append(bar, body);
    layer.appendChild(frame);
    this.container.appendChild(layer);
    this.windows.push(layer);
    return layer;
  }

  closeWindow(layer: HTMLDivElement): void {
    const pdf = this.pdfViewers.get(layer);
    if (pdf) {
      pdf.destroy();
      this.pdfViewers.delete(layer);
    }
    layer.remove();
    this.windows = this.windows.filter((l) => l !== layer);
  }

  close(): void {
    for (const l of this.windows.slice()) this.closeWindow(l);
    this.infoCard.close();
  }

  dispose(): void {
    this.close();
    if (this.ownsCard) this.infoCard.dispose();
  }
}
