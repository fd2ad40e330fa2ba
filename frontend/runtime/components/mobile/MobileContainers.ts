// Containers of the mobile layouts: a pane that slides in from an edge, and a full-screen popup panel.
import type { Edge } from '../types';

export function oppositePosition(edge: string): string {
  switch (edge) {
    case 'bottom':
      return 'top-right';
    case 'top':
      return 'bottom-right';
    case 'left':
      return 'right';
    default:
      return 'left';
  }
}

const INSET = '16px';

export function oppositePosToStyle(place: string): Partial<Record<'top' | 'bottom' | 'left' | 'right', string>> {
  switch (place) {
    case 'top-right':
      return { top: INSET, right: INSET };
    case 'top-left':
      return { top: INSET, left: INSET };
    case 'bottom-right':
      return { bottom: INSET, right: INSET };
    case 'bottom-left':
      return { bottom: INSET, left: INSET };
    case 'right':
      return { top: '50%', right: INSET };
    case 'left':
      return { top: '50%', left: INSET };
    case 'top':
      return { top: INSET, left: '50%' };
    default:
      return { bottom: INSET, left: '50%' };
  }
}

const ROUND_BUTTON =
  'width:44px;height:44px;border-radius:50%;border:none;padding:0;background:var(--pano-color-surface);' +
  'backdrop-filter:var(--pano-backdrop-blur);-webkit-backdrop-filter:var(--pano-backdrop-blur);' +
  'color:var(--pano-color-on-surface);cursor:pointer;display:flex;align-items:center;justify-content:center;' +
  'touch-action:manipulation;flex-shrink:0;pointer-events:auto;';

const ICON_ATTRS =
  'width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"';

interface Tab {
  id: string;
  label: string;
  icon?: string;
  content: HTMLDivElement;
}

function tabContent(): HTMLDivElement {
  const c = document.createElement('div');
  c.style.cssText = 'position:absolute;inset:0;overflow:hidden;';
  return c;
}

function activate(tabs: Tab[], header: HTMLElement, attr: string, id: string): void {
  for (const t of tabs) {
    const on = t.id === id;
    t.content.style.visibility = on ? 'visible' : 'hidden';
    t.content.style.pointerEvents = on ? 'auto' : 'none';
  }
  header.querySelectorAll<HTMLElement>(`[${attr}]`).forEach((el) => {
    el.style.background = el.getAttribute(attr) === id ? 'var(--pano-color-primary)' : 'transparent';
  });
}

export interface MobilePaneOptions {
  edge?: Edge;
  occupancy?: number;
  defaultOpen?: boolean;
  toggleIcon?: string;
  toggleContainer?: HTMLElement | null;
}

export class MobilePaneContainer {
  readonly pane: HTMLDivElement;
  readonly header: HTMLDivElement;
  readonly body: HTMLDivElement;
  readonly toggleButton: HTMLButtonElement;
  private readonly edge: Edge;
  private openState: boolean;
  private tabs: Tab[] = [];
  private activeId: string | null = null;

  static mapIconSvg(): string {
    return `<svg ${ICON_ATTRS}><polygon points="3,6 9,3 15,6 21,3 21,18 15,21 9,18 3,21"/><line x1="9" y1="3" x2="9" y2="18"/><line x1="15" y1="6" x2="15" y2="21"/></svg>`;
  }

  static sceneMenuIconSvg(): string {
    return (
      `<svg ${ICON_ATTRS}><line x1="8" y1="6" x2="21" y2="6"/><line x1="8" y1="12" x2="21" y2="12"/><line x1="8" y1="18" x2="21" y2="18"/>` +
      '<circle cx="3" cy="6" r="1" fill="currentColor" stroke="none"/><circle cx="3" cy="12" r="1" fill="currentColor" stroke="none"/>' +
      '<circle cx="3" cy="18" r="1" fill="currentColor" stroke="none"/></svg>'
    );
  }

  constructor(
    private readonly viewer: HTMLElement,
    opts: MobilePaneOptions = {},
  ) {
    this.edge = (['top', 'bottom', 'left', 'right'] as const).includes(opts.edge as Edge) ? (opts.edge as Edge) : 'bottom';
    const occupancy = Math.min(0.9, Math.max(0.1, Number(opts.occupancy ?? 0.5) || 0.5));
    const pct = `${Math.round(occupancy * 100)}%`;
    this.openState = !!opts.defaultOpen;

    this.pane = document.createElement('div');
    this.pane.className = 'skyweavejs-mobile-pane';
    const st = this.pane.style;
    st.cssText =
      'position:absolute;z-index:65;background:var(--pano-color-surface);backdrop-filter:var(--pano-backdrop-blur);' +
      '-webkit-backdrop-filter:var(--pano-backdrop-blur);box-sizing:border-box;display:flex;flex-direction:column;' +
      'transition:transform 300ms ease;';
    if (this.edge === 'top' || this.edge === 'bottom') {
      st.left = '0';
      st.right = '0';
      st[this.edge] = '0';
      st.height = pct;
      st.width = '100%';
    } else {
      st.top = '0';
      st.bottom = '0';
      st[this.edge] = '0';
      st.width = pct;
      st.height = '100%';
    }
    this.header = document.createElement('div');
    this.header.className = 'skyweavejs-mobile-pane-header';
    this.header.style.cssText =
      'display:flex;align-items:center;gap:4px;background:var(--pano-color-overlay-dark);padding:0 8px;min-height:44px;flex-shrink:0;';
    this.body = document.createElement('div');
    this.body.className = 'skyweavejs-mobile-pane-body';
    this.body.style.cssText = 'flex:1;min-height:0;overflow:hidden;position:relative;';
    this.pane.append(this.header, this.body);

    this.toggleButton = document.createElement('button');
    this.toggleButton.type = 'button';
    this.toggleButton.className = 'skyweavejs-mobile-pane-toggle';
    this.toggleButton.setAttribute('aria-label', 'パネルを開く');
    this.toggleButton.innerHTML = opts.toggleIcon || MobilePaneContainer.mapIconSvg();
    this.toggleButton.style.cssText = ROUND_BUTTON + 'transition:transform 200ms ease;';
    this.toggleButton.addEventListener('click', () => this.toggle());
    if (opts.toggleContainer) {
      opts.toggleContainer.appendChild(this.toggleButton);
    } else {
      this.toggleButton.style.position = 'absolute';
      this.toggleButton.style.zIndex = '67';
      Object.assign(this.toggleButton.style, oppositePosToStyle(oppositePosition(this.edge)));
      viewer.appendChild(this.toggleButton);
    }
    viewer.appendChild(this.pane);
    if (this.openState) this.applyExpanded();
    else this.applyCollapsed();
  }

  isOpen(): boolean {
    return this.openState;
  }

  toggle(): void {
    if (this.openState) this.close();
    else this.open();
  }

  open(): void {
    if (this.openState) return;
    this.openState = true;
    this.applyExpanded();
  }

  close(): void {
    if (!this.openState) return;
    this.openState = false;
    this.applyCollapsed();
  }

  setVisible(visible: boolean): void {
    const d = visible ? 'flex' : 'none';
    this.pane.style.display = d;
    this.toggleButton.style.display = d;
  }

  addTab(id: string, label: string, icon = ''): HTMLDivElement {
    const content = tabContent();
    this.tabs.push({ id, label, icon, content });
    this.body.appendChild(content);
    this.rebuildTabs();
    if (this.tabs.length === 1) this.activateTab(id);
    else if (this.activeId) this.activateTab(this.activeId);
    return content;
  }

  activateTab(id: string): void {
    this.activeId = id;
    activate(this.tabs, this.header, 'data-pane-tab', id);
  }

  dispose(): void {
    this.pane.remove();
    this.toggleButton.remove();
  }

  private rebuildTabs(): void {
    this.header.querySelectorAll('[data-pane-tab]').forEach((el) => el.remove());
    if (this.tabs.length === 1) {
      const t = document.createElement('span');
      t.setAttribute('data-pane-tab', 'title');
      t.textContent = this.tabs[0].label;
      t.style.cssText = 'color:var(--pano-color-on-surface);font-size:13px;font-weight:600;flex:1;';
      this.header.appendChild(t);
      return;
    }
    for (const tab of this.tabs) {
      const b = document.createElement('button');
      b.type = 'button';
      b.setAttribute('data-pane-tab', tab.id);
      b.innerHTML = tab.icon ?? '';
      const span = document.createElement('span');
      span.textContent = tab.label;
      span.style.cssText = 'margin-left:4px;font-size:12px;';
      b.appendChild(span);
      b.style.cssText =
        'flex:1;padding:0 8px;height:44px;background:transparent;border:none;color:var(--pano-color-on-surface);' +
        'cursor:pointer;display:flex;align-items:center;justify-content:center;gap:4px;border-radius:4px;font-family:inherit;touch-action:manipulation;';
      b.addEventListener('click', () => this.activateTab(tab.id));
      this.header.appendChild(b);
    }
  }

  private applyCollapsed(): void {
    const t = { bottom: 'translateY(100%)', top: 'translateY(-100%)', left: 'translateX(-100%)', right: 'translateX(100%)' };
    this.pane.style.transform = t[this.edge];
    this.pane.style.pointerEvents = 'none';
    this.toggleButton.style.transform = 'rotate(0deg)';
  }

  private applyExpanded(): void {
    this.pane.style.transform = 'none';
    this.pane.style.pointerEvents = 'auto';
    this.toggleButton.style.transform = 'rotate(180deg)';
  }
}

export interface MobilePopupOptions {
  triggerIcon?: string;
  triggerLabel?: string;
  triggerCorner?: 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right' | string;
  triggerContainer?: HTMLElement | null;
}

export class MobilePopupContainer {
  readonly panel: HTMLDivElement;
  readonly header: HTMLDivElement;
  readonly body: HTMLDivElement;
  readonly closeButton: HTMLButtonElement;
  readonly trigger: HTMLButtonElement;
  private openState = false;
  private tabs: Tab[] = [];
  private activeId: string | null = null;

  constructor(
    private readonly viewer: HTMLElement,
    opts: MobilePopupOptions = {},
  ) {
    this.panel = document.createElement('div');
    this.panel.className = 'skyweavejs-mobile-popup-overlay';
    this.panel.style.cssText =
      'position:absolute;inset:0;z-index:200;display:none;flex-direction:column;background:var(--pano-color-surface);';
    this.header = document.createElement('div');
    this.header.className = 'skyweavejs-mobile-popup-header';
    this.header.style.cssText =
      'display:flex;align-items:center;gap:4px;min-height:56px;padding:0 8px;background:var(--pano-color-overlay-dark);flex-shrink:0;';
    this.closeButton = document.createElement('button');
    this.closeButton.type = 'button';
    this.closeButton.setAttribute('aria-label', '閉じる');
    this.closeButton.innerHTML =
      '<svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round"><line x1="18" y1="6" x2="6" y2="18"/><line x1="6" y1="6" x2="18" y2="18"/></svg>';
    this.closeButton.style.cssText =
      'margin-left:auto;width:44px;height:44px;border-radius:50%;background:transparent;border:none;color:var(--pano-color-on-surface);cursor:pointer;display:flex;align-items:center;justify-content:center;flex-shrink:0;';
    this.closeButton.addEventListener('click', () => this.close());
    this.header.appendChild(this.closeButton);
    this.body = document.createElement('div');
    this.body.className = 'skyweavejs-mobile-popup-body';
    this.body.style.cssText = 'flex:1;min-height:0;overflow:hidden;position:relative;';
    this.panel.append(this.header, this.body);
    viewer.appendChild(this.panel);

    this.trigger = document.createElement('button');
    this.trigger.type = 'button';
    this.trigger.className = 'skyweavejs-mobile-popup-trigger';
    this.trigger.setAttribute('aria-label', opts.triggerLabel ?? 'パネルを開く');
    this.trigger.innerHTML = opts.triggerIcon ?? '';
    this.trigger.style.cssText = ROUND_BUTTON;
    this.trigger.addEventListener('click', () => this.toggle());
    if (opts.triggerContainer) {
      opts.triggerContainer.appendChild(this.trigger);
    } else {
      this.trigger.style.position = 'absolute';
      this.trigger.style.zIndex = '66';
      this.applyCorner(opts.triggerCorner ?? 'bottom-right');
      viewer.appendChild(this.trigger);
    }
  }

  isOpen(): boolean {
    return this.openState;
  }

  open(): void {
    this.openState = true;
    this.panel.style.display = 'flex';
    this.trigger.style.display = 'none';
  }

  close(): void {
    this.openState = false;
    this.panel.style.display = 'none';
    this.trigger.style.display = 'flex';
  }

  toggle(): void {
    if (this.openState) this.close();
    else this.open();
  }

  setVisible(visible: boolean): void {
    if (!visible && this.openState) this.close();
    this.trigger.style.display = visible ? 'flex' : 'none';
  }

  applyCorner(corner: string): void {
    const [v, h] = String(corner).split('-');
    const st = this.trigger.style;
    st.top = st.bottom = st.left = st.right = '';
    if (v === 'top' || v === 'bottom') st[v] = '16px';
    if (h === 'left' || h === 'right') st[h] = '16px';
  }

  addTab(id: string, label: string): HTMLDivElement {
    const content = tabContent();
    this.tabs.push({ id, label, content });
    this.body.appendChild(content);
    this.rebuildTabs();
    if (this.tabs.length === 1) this.activateTab(id);
    else if (this.activeId) this.activateTab(this.activeId);
    return content;
  }

  activateTab(id: string): void {
    this.activeId = id;
    activate(this.tabs, this.header, 'data-popup-tab', id);
  }

  dispose(): void {
    this.panel.remove();
    this.trigger.remove();
  }

  private rebuildTabs(): void {
    this.header.querySelectorAll('[data-popup-tab]').forEach((el) => el.remove());
    this.closeButton.remove();
    if (this.tabs.length >= 2) {
      for (const tab of this.tabs) {
        const b = document.createElement('button');
        b.type = 'button';
        b.setAttribute('data-popup-tab', tab.id);
        b.textContent = tab.label;
        b.style.cssText =
          'flex:1;height:44px;background:transparent;border:none;color:var(--pano-color-on-surface);cursor:pointer;' +
          'font-size:13px;font-weight:600;font-family:inherit;border-radius:4px;touch-action:manipulation;';
        b.addEventListener('click', () => this.activateTab(tab.id));
        this.header.appendChild(b);
      }
    } else if (this.tabs.length === 1) {
      const t = document.createElement('span');
      t.setAttribute('data-popup-tab', 'title');
      t.textContent = this.tabs[0].label;
      t.style.cssText = 'color:var(--pano-color-on-surface);font-size:14px;font-weight:600;flex:1;';
      this.header.appendChild(t);
    }
    this.header.appendChild(this.closeButton);
  }
}
