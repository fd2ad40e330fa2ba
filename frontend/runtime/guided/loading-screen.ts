import type { TourManager } from '../tour/tour-manager';

export interface LoadingScreenOptions {
  text?: string;
  minShowMs?: number;
  logo?: string;
  tour?: TourManager;
}

const SPINNER_STYLE_ID = 'skyweavejs-spinner-style';
const SPINNER_CSS = `
.skyweavejs-spinner {
  width: 48px; height: 48px; box-sizing: border-box;
  border: 4px solid var(--pano-color-overlay-light, rgba(255,255,255,0.15));
  border-top-color: var(--pano-color-primary, #2a7a55);
  border-radius: 50%;
  animation: skyweavejs-spin 1s linear infinite;
}
@keyframes skyweavejs-spin { to { transform: rotate(360deg); } }`;

/** An overlay with a spinner, an optional logo and a text, covering the start of a tour. */
export class LoadingScreen {
  readonly root: HTMLDivElement;
  private readonly textEl: HTMLDivElement;
  private readonly options: Required<Pick<LoadingScreenOptions, 'text' | 'minShowMs'>> & LoadingScreenOptions;
  private shownAt = 0;
  private hideTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly unsubscribe: Array<() => void> = [];

  constructor(
    private readonly container: HTMLElement,
    options: LoadingScreenOptions = {},
  ) {
    this.options = { text: '読み込み中...', minShowMs: 300, ...options };
    const doc = container.ownerDocument;
    if (!doc.getElementById(SPINNER_STYLE_ID)) {
      const style = doc.createElement('style');
      style.id = SPINNER_STYLE_ID;
      style.textContent = SPINNER_CSS;
      doc.head.appendChild(style);
    }
    const root = doc.createElement('div');
    root.className = 'skyweavejs-loading skyweavejs-ui';
    Object.assign(root.style, {
      position: 'absolute',
      inset: '0',
      background: 'rgba(0, 0, 0, 0.85)',
      display: 'flex',
      flexDirection: 'column',
      alignItems: 'center',
      justifyContent: 'center',
      zIndex: '300',
      opacity: '0',
      pointerEvents: 'none',
      transition: 'opacity 200ms ease',
    });
    if (this.options.logo) {
      const logo = doc.createElement('img');
      logo.src = this.options.logo;
      logo.alt = '';
      Object.assign(logo.style, { maxWidth: '120px', maxHeight: '80px', marginBottom: '20px', opacity: '0.9' });
      root.appendChild(logo);
    }
    const spinner = doc.createElement('div');
    spinner.className = 'skyweavejs-spinner';
    root.appendChild(spinner);
    const text = doc.createElement('div');
    text.className = 'skyweavejs-loading-text';
    Object.assign(text.style, { marginTop: '16px', fontSize: '14px', letterSpacing: '0.05em', color: '#fff' });
    text.textContent = this.options.text;
    root.appendChild(text);
    container.appendChild(root);
    this.root = root;
    this.textEl = text;

    const tour = this.options.tour;
    if (tour) {
      this.unsubscribe.push(
        tour.on('onLoadStart', (scene) => this.show(scene.title || (scene.title === '' ? undefined : scene.id))),
        tour.on('onLoadEnd', () => this.hide()),
        tour.on('onLoadError', () => this.hide()),
      );
    }
  }

  show(text?: string): void {
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = null;
    if (text) this.textEl.textContent = text;
    this.shownAt = performance.now();
    this.root.style.opacity = '1';
    this.root.style.pointerEvents = 'auto';
  }

  hide(): void {
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    const left = this.options.minShowMs - (performance.now() - this.shownAt);
    const apply = (): void => {
      this.hideTimer = null;
      this.root.style.opacity = '0';
      this.root.style.pointerEvents = 'none';
    };
    if (left > 0) this.hideTimer = setTimeout(apply, left);
    else apply();
  }

  setText(text: string): void {
    this.textEl.textContent = text;
  }

  isVisible(): boolean {
    return this.root.style.opacity === '1';
  }

  dispose(): void {
    for (const off of this.unsubscribe.splice(0)) off();
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = null;
    if (this.root.parentNode === this.container) this.container.removeChild(this.root);
  }
}
