// Visitor file requests of the exported page: a right-click on the panorama offers a request menu,
// whose popup composes an e-mail to the tour's owner naming the scene and the direction.
import { tourTitleOf } from './analytics';
import type { LabelTable, PageContext } from './context';

interface FileRequestSettings {
  enabled?: unknown;
  email?: unknown;
}

/** The spot a request is about: the scene (id and title, "" without one) and the view direction. */
export interface RequestSpot {
  sceneId: string;
  sceneTitle: string;
  h: number;
  v: number;
}

const FONT = 'system-ui,-apple-system,sans-serif';
const MENU_WIDTH_MARGIN = 210;
const MENU_HEIGHT_MARGIN = 50;

/** The page's own address (no query, no fragment) opening that scene at that direction. */
export function sceneAddress(location: { origin: string; pathname: string }, spot: RequestSpot): string {
  return `${location.origin}${location.pathname}?scene=${encodeURIComponent(spot.sceneId)}&h=${spot.h.toFixed(1)}&v=${spot.v.toFixed(1)}`;
}

/** The "mailto:" address of one request: subject and body as the owner reads them. */
export function composeRequestMail(options: {
  email: string;
  tourTitle: string;
  labels: LabelTable;
  spot: RequestSpot;
  address: string;
  message: string;
  contact: string;
}): string {
  const { labels: L, spot } = options;
  const shownTitle = spot.sceneTitle || spot.sceneId;
  const subject = `[${options.tourTitle}] ${L.popupTitle}: ${shownTitle}`;
  const body = [
    `${L.urlLabel}: ${options.address}`,
    `${L.sceneLabel}: ${shownTitle} (${spot.sceneId})`,
    `${L.posLabel}: hlookat=${spot.h.toFixed(1)}, vlookat=${spot.v.toFixed(1)}`,
    `${L.contactLabel}: ${options.contact}`,
    '',
    `${L.messageLabel}:`,
    options.message,
    '',
    L.mailNote,
  ].join('\n');
  return `mailto:${encodeURIComponent(options.email)}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, style: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.style.cssText = style;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function setupFileRequests(ctx: PageContext): void {
  const raw = ctx.data.settings?.fileRequest;
  const settings: FileRequestSettings = raw && typeof raw === 'object' ? (raw as FileRequestSettings) : {};
  const email = typeof settings.email === 'string' ? settings.email : '';
  if (!settings.enabled || !email) return;

  const L = ctx.fileRequestLabels;
  const viewer = ctx.viewer;
  let menu: HTMLElement | null = null;
  let popup: HTMLElement | null = null;

  const closeMenu = () => {
    menu?.remove();
    menu = null;
  };
  const closePopup = () => {
    popup?.remove();
    popup = null;
  };

  const openPopup = (spot: RequestSpot) => {
    closePopup();
    const overlay = el(
      'div',
      `position:absolute;inset:0;background:rgba(0,0,0,0.6);z-index:200;display:flex;align-items:center;justify-content:center;font-family:${FONT};`,
    );
    overlay.className = 'tl360-filereq-overlay';
    overlay.addEventListener('click', (e) => {
      if (e.target === overlay) closePopup();
    });
    const panel = el(
      'div',
      'background:rgba(30,30,30,0.97);color:#e8e8e8;border-radius:10px;padding:20px 22px;width:340px;max-width:90vw;box-shadow:0 8px 32px rgba(0,0,0,0.6);',
    );
    panel.className = 'tl360-filereq-panel';
    panel.appendChild(el('div', 'font-size:15px;font-weight:600;color:#fff;margin-bottom:14px;', L.popupTitle));

    // Built from text nodes, so a scene title is shown as written and never read as markup.
    const info = el(
      'div',
      'font-size:12px;color:#aaa;background:rgba(255,255,255,0.06);border-radius:6px;padding:8px 10px;line-height:1.7;margin-bottom:12px;',
    );
    info.className = 'tl360-filereq-info';
    info.append(
      el('b', '', `${L.sceneLabel}:`),
      ` ${spot.sceneTitle || spot.sceneId}`,
      document.createElement('br'),
      el('b', '', `${L.posLabel}:`),
      ` ${spot.h.toFixed(1)}, ${spot.v.toFixed(1)}`,
    );
    panel.appendChild(info);

    const field = 'width:100%;box-sizing:border-box;margin:4px 0 10px;font:inherit;font-size:13px;';
    panel.appendChild(el('div', 'font-size:12px;color:#aaa;', L.messageLabel));
    const message = el('textarea', `${field}resize:vertical;`);
    message.rows = 3;
    panel.appendChild(message);
    panel.appendChild(el('div', 'font-size:12px;color:#aaa;', L.contactLabel));
    const contact = el('input', field);
    contact.type = 'text';
    panel.appendChild(contact);

    const row = el('div', 'display:flex;justify-content:flex-end;gap:8px;');
    const button = 'padding:6px 14px;border-radius:4px;border:none;cursor:pointer;font:inherit;font-size:13px;';
    const cancel = el('button', `${button}background:rgba(255,255,255,0.12);color:#e8e8e8;`, L.cancel);
    cancel.type = 'button';
    cancel.className = 'tl360-filereq-cancel';
    cancel.addEventListener('click', closePopup);
    const submit = el('button', `${button}background:#2f7a4f;color:#fff;font-weight:bold;`, L.submit);
    submit.type = 'button';
    submit.className = 'tl360-filereq-submit';
    submit.addEventListener('click', () => {
      const href = composeRequestMail({
        email,
        tourTitle: tourTitleOf(ctx),
        labels: L,
        spot,
        address: sceneAddress(window.location, spot),
        message: message.value,
        contact: contact.value,
      });
      closePopup();
      window.location.href = href;
    });
    row.append(cancel, submit);
    panel.appendChild(row);

    overlay.appendChild(panel);
    viewer.appendChild(overlay);
    popup = overlay;
    message.focus();
  };

  viewer.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    closeMenu();
    closePopup();
    const rect = viewer.getBoundingClientRect();
    const cx = e.clientX - rect.left;
    const cy = e.clientY - rect.top;
    const dir = ctx.runtime.screenToSpherical(cx, cy, ctx.renderer.camera, rect.width, rect.height);
    const scene = ctx.tour.getCurrentScene();
    const spot: RequestSpot = {
      sceneId: scene ? scene.id : '',
      sceneTitle: scene?.title || '',
      h: dir.hlookat,
      v: dir.vlookat,
    };

    const list = el(
      'ul',
      `position:absolute;left:${Math.min(cx + 2, rect.width - MENU_WIDTH_MARGIN)}px;top:${Math.min(cy + 2, rect.height - MENU_HEIGHT_MARGIN)}px;` +
        `list-style:none;margin:0;padding:4px 0;background:rgba(30,30,30,0.97);color:#e8e8e8;border-radius:7px;` +
        `box-shadow:0 4px 16px rgba(0,0,0,0.5);z-index:210;min-width:200px;font-family:${FONT};font-size:13px;`,
    );
    list.className = 'tl360-filereq-menu';
    const item = el('li', 'padding:8px 16px;cursor:pointer;white-space:nowrap;', L.menuLabel);
    item.addEventListener('mouseenter', () => (item.style.background = 'rgba(255,255,255,0.1)'));
    item.addEventListener('mouseleave', () => (item.style.background = ''));
    item.addEventListener('click', () => {
      closeMenu();
      openPopup(spot);
    });
    list.appendChild(item);
    viewer.appendChild(list);
    menu = list;
  });

  document.addEventListener('click', closeMenu);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      closeMenu();
      closePopup();
    }
  });
}
