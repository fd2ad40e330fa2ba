// A compass rose whose needle shows the view direction against the floor map's north.
import type { ViewRendererLike } from '../types';

export interface CompassOptions {
  size?: number;
  clickToNorth?: boolean;
  headingOffset?: number | (() => number);
  position?: string;
}

export class Compass {
  readonly root: HTMLDivElement;
  readonly needle: HTMLDivElement;
  private rafId: number | null = null;
  private lastAngle = NaN;

  constructor(
    container: HTMLElement,
    private readonly renderer: ViewRendererLike,
    private readonly opts: CompassOptions = {},
  ) {
    const size = opts.size ?? 64;
    const clickToNorth = opts.clickToNorth !== false;
    const root = document.createElement('div');
    root.className = 'skyweavejs-compass skyweavejs-ui';
    root.style.cssText =
      `width:${size}px;height:${size}px;border-radius:50%;background:var(--pano-color-surface);` +
      'backdrop-filter:var(--pano-backdrop-blur);-webkit-backdrop-filter:var(--pano-backdrop-blur);' +
      'border:2px solid var(--pano-color-overlay-light);display:flex;align-items:center;justify-content:center;' +
      `box-sizing:border-box;flex-shrink:0;cursor:${clickToNorth ? 'pointer' : 'default'};`;
    const r = size / 2 - 10;
    ['N', 'E', 'S', 'W'].forEach((letter, i) => {
      const a = ((i * 90 - 90) * Math.PI) / 180;
      const el = document.createElement('span');
      el.textContent = letter;
      el.style.cssText =
        `position:absolute;left:${50 + (100 * Math.cos(a) * r) / size}%;top:${50 + (100 * Math.sin(a) * r) / size}%;` +
        'transform:translate(-50%,-50%);font-size:10px;font-weight:bold;line-height:1;' +
        `color:${letter === 'N' ? 'var(--pano-color-accent)' : 'var(--pano-color-on-surface)'};`;
      root.appendChild(el);
    });
    const half = 0.08 * size;
    const len = 0.32 * size;
    this.needle = document.createElement('div');
    this.needle.className = 'skyweavejs-compass-needle';
    this.needle.style.cssText =
      `position:absolute;left:50%;top:50%;width:0;height:0;margin-left:${-half}px;margin-top:${-len}px;` +
      `border-left:${half}px solid transparent;border-right:${half}px solid transparent;` +
      `border-bottom:${len}px solid var(--pano-color-accent);transform-origin:50% 100%;transition:transform 80ms linear;`;
    const dot = document.createElement('div');
    dot.style.cssText =
      'position:absolute;left:50%;top:50%;width:6px;height:6px;margin:-3px 0 0 -3px;border-radius:50%;' +
      'background:var(--pano-color-on-surface);z-index:1;';
    root.append(this.needle, dot);
    if (clickToNorth) {
      root.addEventListener('click', () => this.renderer.cameraController.setView({ hlookat: -this.heading() }));
    }
    this.root = root;
    container.appendChild(root);
    this.tick();
  }

  getElement(): HTMLDivElement {
    return this.root;
  }

  setVisible(visible: boolean): void {
    this.root.style.display = visible ? 'flex' : 'none';
  }

  /** Kept for callers of older layouts; placement belongs to the layout manager. */
  setCorner(_corner?: string): void {}

  /** The needle's clockwise angle in degrees for the current view. */
  needleAngle(): number {
    return this.heading() + this.renderer.cameraController.getView().hlookat;
  }

  dispose(): void {
    if (this.rafId !== null) cancelAnimationFrame(this.rafId);
    this.rafId = null;
    this.root.remove();
  }

  private heading(): number {
    const h = this.opts.headingOffset;
    return (typeof h === 'function' ? h() : h) || 0;
  }

  private tick = () => {
    const angle = this.needleAngle();
    if (angle !== this.lastAngle) {
      this.lastAngle = angle;
      this.needle.style.transform = `rotate(${angle}deg)`;
    }
    this.rafId = requestAnimationFrame(this.tick);
  };
}
