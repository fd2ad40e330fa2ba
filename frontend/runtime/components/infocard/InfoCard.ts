// The information card of info hotspots: title, rich text, image carousel with lightbox, attachments.
import type { InfoAttachment, RuntimeHotspot } from '../types';
import { sanitizeHtml } from '../sanitize';
import { guardLinks } from '../../core/ownFiles';
import { ImageZoomPan } from './ImageZoomPan';
import {
  applyDownloadLink,
  buildAttachmentTree,
  countAttachmentsInTree,
  fileNameFromUrl,
  formatBytes,
  isPreviewableAttachment,
  type AttachmentTreeNode,
} from './attachments';

export const MOBILE_BREAKPOINT = 640;
export const ANCHOR_GAP = 16;
const MARGIN = 8;
const FALLBACK_W = 320;
const FALLBACK_H = 200;
const SWIPE_THRESHOLD = 40;

export interface CardRect {
  left: number;
  top: number;
}

/**
 * Where the small card goes beside its anchor (centre cx, cy, left edge anchorLeft) in a W × H container.
 * Without an anchor it is centred. The upper clamp wins when the card does not fit.
 */
export function placeCard(
  W: number,
  H: number,
  w: number,
  h: number,
  anchor: { cx: number; cy: number; left: number } | null,
): CardRect {
  if (!anchor) return { left: Math.max(MARGIN, (W - w) / 2), top: Math.max(MARGIN, (H - h) / 2) };
  let x = anchor.left > W / 2 ? anchor.cx - ANCHOR_GAP - w : anchor.cx + ANCHOR_GAP;
  let y = anchor.cy - h / 2;
  x = Math.min(Math.max(x, MARGIN), W - w - MARGIN);
  y = Math.min(Math.max(y, MARGIN), H - h - MARGIN);
  return { left: x, top: y };
}

function button(classes: string, text: string, label: string): HTMLButtonElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = classes;
  b.textContent = text;
  b.setAttribute('aria-label', label);
  return b;
}

function downloadLink(classes: string, label: string): HTMLAnchorElement {
  const a = document.createElement('a');
  a.className = classes;
  a.textContent = '⬇';
  a.setAttribute('aria-label', label);
  return a;
}

const isControl = (t: EventTarget | null) => t instanceof Element && !!t.closest('a,button');

export class InfoCard {
  readonly layer: HTMLDivElement;
  readonly card: HTMLDivElement;
  private header: HTMLDivElement;
  private expandBtn: HTMLButtonElement;
  private titleEl: HTMLHeadingElement;
  private bodyEl: HTMLDivElement;
  private listEl: HTMLUListElement;
  private carousel: {
    root: HTMLDivElement;
    img: HTMLImageElement;
    dl: HTMLAnchorElement;
    dots: HTMLSpanElement[];
  } | null = null;
  private lightbox: { root: HTMLDivElement; img: HTMLImageElement; counter: HTMLDivElement } | null = null;
  private lightboxKeys: ((e: KeyboardEvent) => void) | null = null;
  /** Escape closes the lightbox when it is open, else the card, like every other popup. */
  private readonly cardKeys = (e: KeyboardEvent): void => {
    if (e.key !== 'Escape') return;
    if (this.lightbox) this.closeLightbox();
    else this.close();
  };
  private carouselZoom: ImageZoomPan | null = null;
  private lightboxZoom: ImageZoomPan | null = null;
  private anchor: HTMLElement | null = null;
  private images: string[] = [];
  private index = 0;
  private expanded = true;
  private rafId: number | null = null;
  private previewHandler: ((att: InfoAttachment) => void) | null = null;
  private hotspot: RuntimeHotspot | null = null;

  constructor(private readonly container: HTMLElement) {
    this.layer = document.createElement('div');
    this.layer.className = 'skyweavejs-infocard-layer';
    this.layer.style.cssText = 'position:absolute;inset:0;pointer-events:none;display:none;';
    this.card = document.createElement('div');
    this.card.className = 'skyweavejs-infocard skyweavejs-ui';
    this.card.style.position = 'absolute';
    this.card.style.pointerEvents = 'auto';
    this.header = document.createElement('div');
    this.header.className = 'infocard-header';
    this.expandBtn = button('infocard-btn infocard-btn-expand', '⛶', '拡大表示');
    this.expandBtn.addEventListener('click', () => this.toggleExpand());
    const closeBtn = button('infocard-btn infocard-btn-close', '×', '閉じる');
    closeBtn.addEventListener('click', () => this.close());
    this.header.append(this.expandBtn, closeBtn);
    this.titleEl = document.createElement('h3');
    this.titleEl.className = 'infocard-title';
    this.bodyEl = document.createElement('div');
    this.bodyEl.className = 'infocard-body';
    this.listEl = document.createElement('ul');
    this.listEl.className = 'infocard-attachments';
    this.card.append(this.header, this.titleEl, this.bodyEl);
    this.layer.appendChild(this.card);
    container.appendChild(this.layer);
  }

  setPreviewHandler(fn: ((att: InfoAttachment) => void) | null): void {
    this.previewHandler = fn;
  }

  isOpen(): boolean {
    return this.layer.style.display !== 'none';
  }

  isExpanded(): boolean {
    return this.expanded;
  }

  show(hotspot: RuntimeHotspot, anchor: HTMLElement | null = null): void {
    this.close();
    this.hotspot = hotspot;
    this.anchor = anchor;
    this.images = Array.isArray(hotspot.images) ? hotspot.images.slice() : [];
    this.index = 0;
    this.expanded = true;
    this.card.classList.add('expanded');
    this.card.classList.remove('bottom-sheet');
    this.clearInlinePosition();
    if (this.carousel) {
      this.carouselZoom?.detach();
      this.carouselZoom = null;
      this.carousel.root.remove();
      this.carousel = null;
    }
    if (this.images.length) this.buildCarousel();
    this.titleEl.textContent = hotspot.title ?? '';
    this.titleEl.style.display = hotspot.title ? '' : 'none';
    const content = hotspot.content ?? '';
    this.bodyEl.innerHTML = content ? sanitizeHtml(content) : '';
    guardLinks(this.bodyEl);
    this.bodyEl.style.display = content ? '' : 'none';
    this.buildAttachments(hotspot);
    this.layer.style.display = 'block';
    window.addEventListener('keydown', this.cardKeys);
  }

  close(): void {
    window.removeEventListener('keydown', this.cardKeys);
    this.layer.style.display = 'none';
    this.closeLightbox();
    this.stopFollowing();
    this.anchor = null;
  }

  dispose(): void {
    this.close();
    this.carouselZoom?.detach();
    this.carouselZoom = null;
    this.layer.remove();
  }

  toggleExpand(): void {
    this.expanded = !this.expanded;
    this.card.classList.toggle('expanded', this.expanded);
    this.carouselZoom?.reset();
    if (this.expanded) {
      this.stopFollowing();
      this.card.classList.remove('bottom-sheet');
      this.clearInlinePosition();
    } else {
      this.startFollowing();
    }
  }

  /** One placement of the small card; called by the follow loop. */
  updatePosition(): void {
    if (this.expanded) return;
    if (this.anchor) {
      const hidden =
        !this.anchor.isConnected ||
        this.anchor.offsetParent === null ||
        getComputedStyle(this.anchor).display === 'none';
      if (hidden) {
        this.close();
        return;
      }
    }
    const box = this.container.getBoundingClientRect();
    const W = box.width;
    const H = box.height;
    const st = this.card.style;
    if (W < MOBILE_BREAKPOINT) {
      this.card.classList.add('bottom-sheet');
      st.left = '0';
      st.right = '0';
      st.bottom = '0';
      st.top = 'auto';
      st.width = '100%';
      return;
    }
    this.card.classList.remove('bottom-sheet');
    st.width = '';
    const w = this.card.offsetWidth || FALLBACK_W;
    const h = this.card.offsetHeight || FALLBACK_H;
    let anchor = null;
    if (this.anchor) {
      const r = this.anchor.getBoundingClientRect();
      anchor = { cx: r.left + r.width / 2 - box.left, cy: r.top + r.height / 2 - box.top, left: r.left - box.left };
    }
    const p = placeCard(W, H, w, h, anchor);
    st.left = `${p.left}px`;
    st.top = `${p.top}px`;
    st.right = 'auto';
    st.bottom = 'auto';
  }

  setCarouselIndex(i: number): void {
    const n = this.images.length;
    if (!n) return;
    this.index = ((i % n) + n) % n;
    this.carouselZoom?.reset();
    this.lightboxZoom?.reset();
    this.refreshCarousel();
    if (this.lightbox) this.refreshLightbox();
  }

  getCarouselIndex(): number {
    return this.index;
  }

  openLightbox(i: number): void {
    if (!this.images.length) return;
    this.index = i;
    this.closeLightbox();
    const root = document.createElement('div');
    root.className = 'skyweavejs-lightbox';
    const img = document.createElement('img');
    img.className = 'lightbox-img';
    img.alt = '';
    const counter = document.createElement('div');
    counter.className = 'lightbox-counter';
    const closeBtn = button('infocard-btn lightbox-close', '×', '閉じる');
    closeBtn.addEventListener('click', () => this.closeLightbox());
    root.append(img, counter, closeBtn);
    if (this.images.length >= 2) {
      const prev = button('infocard-btn lightbox-prev', '‹', '前の画像');
      prev.addEventListener('click', () => this.setCarouselIndex(this.index - 1));
      const next = button('infocard-btn lightbox-next', '›', '次の画像');
      next.addEventListener('click', () => this.setCarouselIndex(this.index + 1));
      root.append(prev, next);
    }
    root.addEventListener('click', (e) => {
      if (e.target === root) this.closeLightbox();
    });
    this.lightboxKeys = (e: KeyboardEvent) => {
      if (e.key === 'ArrowLeft') this.setCarouselIndex(this.index - 1);
      else if (e.key === 'ArrowRight') this.setCarouselIndex(this.index + 1);
    };
    window.addEventListener('keydown', this.lightboxKeys);
    this.layer.appendChild(root);
    this.lightboxZoom = new ImageZoomPan(img, root);
    this.lightbox = { root, img, counter };
    this.refreshLightbox();
  }

  closeLightbox(): void {
    if (!this.lightbox) return;
    this.lightboxZoom?.detach();
    this.lightboxZoom = null;
    if (this.lightboxKeys) window.removeEventListener('keydown', this.lightboxKeys);
    this.lightboxKeys = null;
    this.lightbox.root.remove();
    this.lightbox = null;
  }

  private clearInlinePosition(): void {
    const st = this.card.style;
    st.left = st.top = st.right = st.bottom = st.width = '';
  }

  private startFollowing(): void {
    this.stopFollowing();
    const tick = () => {
      this.rafId = null;
      if (this.expanded || !this.isOpen()) return;
      this.updatePosition();
      if (!this.expanded && this.isOpen()) this.rafId = requestAnimationFrame(tick);
    };
    this.updatePosition();
    if (this.isOpen()) this.rafId = requestAnimationFrame(tick);
  }

  private stopFollowing(): void {
    if (this.rafId !== null) cancelAnimationFrame(this.rafId);
    this.rafId = null;
  }

  private buildCarousel(): void {
    const root = document.createElement('div');
    root.className = 'infocard-carousel';
    const wrap = document.createElement('div');
    wrap.className = 'infocard-carousel-imgwrap';
    const img = document.createElement('img');
    img.className = 'infocard-carousel-img';
    img.alt = '';
    wrap.appendChild(img);
    this.carouselZoom = new ImageZoomPan(img, wrap);
    const dl = downloadLink('infocard-btn infocard-carousel-dl', 'ダウンロード');
    wrap.appendChild(dl);
    root.appendChild(wrap);
    const dots: HTMLSpanElement[] = [];
    let swallowClick = false;
    if (this.images.length >= 2) {
      const prev = button('infocard-btn infocard-carousel-prev', '‹', '前の画像');
      prev.addEventListener('click', () => this.setCarouselIndex(this.index - 1));
      const next = button('infocard-btn infocard-carousel-next', '›', '次の画像');
      next.addEventListener('click', () => this.setCarouselIndex(this.index + 1));
      const dotsEl = document.createElement('div');
      dotsEl.className = 'infocard-carousel-dots';
      this.images.forEach((_, i) => {
        const dot = document.createElement('span');
        dot.className = 'infocard-carousel-dot';
        dot.addEventListener('click', () => this.setCarouselIndex(i));
        dots.push(dot);
        dotsEl.appendChild(dot);
      });
      root.append(prev, next, dotsEl);
      let swipe: { id: number; x: number } | null = null;
      wrap.addEventListener('pointerdown', (e) => {
        if (this.carouselZoom?.isZoomed() || isControl(e.target)) return;
        swipe = { id: e.pointerId, x: e.clientX };
        try {
          wrap.setPointerCapture(e.pointerId);
        } catch {
          /* ignore */
        }
      });
      wrap.addEventListener('pointerup', (e) => {
        if (!swipe || swipe.id !== e.pointerId) return;
        const dx = e.clientX - swipe.x;
        swipe = null;
        if (dx < -SWIPE_THRESHOLD) {
          swallowClick = true;
          this.setCarouselIndex(this.index + 1);
        } else if (dx > SWIPE_THRESHOLD) {
          swallowClick = true;
          this.setCarouselIndex(this.index - 1);
        }
      });
      wrap.addEventListener('pointercancel', () => {
        swipe = null;
      });
    }
    wrap.addEventListener('click', (e) => {
      if (swallowClick) {
        swallowClick = false;
        return;
      }
      if (this.carouselZoom?.isZoomed() || isControl(e.target)) return;
      this.openLightbox(this.index);
    });
    this.carousel = { root, img, dl, dots };
    this.card.insertBefore(root, this.titleEl);
    this.refreshCarousel();
  }

  private refreshCarousel(): void {
    if (!this.carousel) return;
    const src = this.images[this.index] ?? '';
    this.carousel.img.src = src;
    applyDownloadLink(this.carousel.dl, src, fileNameFromUrl(src));
    this.carousel.dots.forEach((d, i) => d.classList.toggle('active', i === this.index));
  }

  private refreshLightbox(): void {
    if (!this.lightbox) return;
    this.lightbox.img.src = this.images[this.index] ?? '';
    this.lightbox.counter.textContent = `${this.index + 1} / ${this.images.length}`;
  }

  private buildAttachments(hotspot: RuntimeHotspot): void {
    this.listEl.replaceChildren();
    const attachments = (Array.isArray(hotspot.attachments) ? hotspot.attachments : []) as InfoAttachment[];
    const folders = Array.isArray(hotspot.attachmentFolders) ? hotspot.attachmentFolders : [];
    const folderView = hotspot.attachmentsFolderView === true;
    if (!attachments.length && (!folderView || !folders.length)) {
      this.listEl.remove();
      return;
    }
    if (folderView) this.renderTree(buildAttachmentTree(attachments, folders), this.listEl, hotspot);
    else for (const att of attachments) this.listEl.appendChild(this.buildAttachmentRow(att));
    if (this.listEl.parentNode !== this.card) this.card.appendChild(this.listEl);
  }

  private renderTree(node: AttachmentTreeNode, list: HTMLElement, hotspot: RuntimeHotspot): void {
    for (const name of node.childOrder) {
      const child = node.children.get(name)!;
      const li = document.createElement('li');
      li.className = 'infocard-attachment-folder';
      const details = document.createElement('details');
      details.open = hotspot.attachmentsFoldersCollapsedByDefault !== true;
      const summary = document.createElement('summary');
      summary.className = 'infocard-attachment-folder-summary';
      const icon = document.createElement('span');
      icon.className = 'infocard-attachment-folder-icon';
      icon.textContent = '📁';
      const nameEl = document.createElement('span');
      nameEl.className = 'infocard-attachment-folder-name';
      nameEl.textContent = child.name;
      nameEl.title = child.name;
      const count = document.createElement('span');
      count.className = 'infocard-attachment-folder-count';
      count.textContent = String(countAttachmentsInTree(child));
      summary.append(icon, nameEl, count);
      const sub = document.createElement('ul');
      sub.className = 'infocard-attachment-folder-list';
      this.renderTree(child, sub, hotspot);
      details.append(summary, sub);
      li.appendChild(details);
      list.appendChild(li);
    }
    for (const att of node.attachments) list.appendChild(this.buildAttachmentRow(att));
  }

  private buildAttachmentRow(att: InfoAttachment): HTMLLIElement {
    const li = document.createElement('li');
    li.className = 'infocard-attachment';
    const icon = document.createElement('span');
    icon.className = 'infocard-attachment-icon';
    icon.textContent = '📎';
    const name = document.createElement('span');
    name.className = 'infocard-attachment-name';
    name.textContent = att.name;
    name.title = att.name;
    const handler = this.previewHandler;
    if (handler && isPreviewableAttachment(att.name)) {
      name.classList.add('infocard-attachment-name--previewable');
      name.setAttribute('role', 'button');
      name.tabIndex = 0;
      name.setAttribute('aria-label', `${att.name} をプレビュー`);
      name.addEventListener('click', () => handler(att));
      name.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          handler(att);
        }
      });
    }
    const size = document.createElement('span');
    size.className = 'infocard-attachment-size';
    size.textContent = typeof att.size === 'number' ? formatBytes(att.size) : '';
    const dl = downloadLink('infocard-btn infocard-attachment-dl', `${att.name} をダウンロード`);
    applyDownloadLink(dl, att.src, att.name);
    li.append(icon, name, size, dl);
    return li;
  }
}
