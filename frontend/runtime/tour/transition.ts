import { prefersReducedMotion } from '../core/angles';

/** Covers the panorama with a coloured overlay while a scene is exchanged underneath. */
export class TransitionEngine {
  readonly overlay: HTMLDivElement;

  constructor(private readonly container: HTMLElement) {
    const el = document.createElement('div');
    el.className = 'skyweavejs-transition';
    Object.assign(el.style, {
      position: 'absolute',
      inset: '0',
      background: '#000',
      opacity: '0',
      pointerEvents: 'none',
      zIndex: '20',
      transition: 'opacity 400ms ease',
    });
    container.appendChild(el);
    this.overlay = el;
  }

  /** Fades out, runs `body` while covered, fades back in; the body's error comes after the fade-in. */
  async run<T>(type: string, duration: number, body: () => Promise<T> | T, easing = 'ease', colour = '#000'): Promise<T> {
    if (type === 'none' || prefersReducedMotion()) return body();
    this.overlay.style.background = colour;
    await this.fadeOut(type, duration, easing);
    let result: T;
    try {
      result = await body();
    } catch (err) {
      await this.fadeIn(type, duration, easing);
      throw err;
    }
    await this.fadeIn(type, duration, easing);
    return result;
  }

  fadeOut(type: string, duration: number, easing = 'ease'): Promise<void> {
    this.overlay.style.transition = `opacity ${duration}ms ${easing}, filter ${duration}ms ${easing}`;
    if (type === 'blur') this.applyContainerBlur(true, duration, easing);
    if (type === 'zoom') this.applyContainerZoom(true, duration, easing);
    this.overlay.style.opacity = '1';
    return this.wait(duration);
  }

  fadeIn(type: string, duration: number, easing = 'ease'): Promise<void> {
    this.overlay.style.transition = `opacity ${duration}ms ${easing}, filter ${duration}ms ${easing}`;
    this.overlay.style.opacity = '0';
    if (type === 'blur') this.applyContainerBlur(false, duration, easing);
    if (type === 'zoom') this.applyContainerZoom(false, duration, easing);
    return this.wait(duration);
  }

  applyContainerBlur(on: boolean, duration: number, easing = 'ease'): void {
    const canvas = this.container.querySelector('canvas');
    if (!canvas) return;
    canvas.style.transition = `filter ${duration}ms ${easing}`;
    canvas.style.filter = on ? 'blur(20px)' : '';
  }

  applyContainerZoom(on: boolean, duration: number, easing = 'ease'): void {
    const canvas = this.container.querySelector('canvas');
    if (!canvas) return;
    canvas.style.transition = `transform ${duration}ms ${easing}, filter ${duration}ms ${easing}`;
    canvas.style.transform = on ? 'scale(1.15)' : 'scale(1)';
  }

  wait(ms: number): Promise<void> {
    return new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));
  }

  dispose(): void {
    if (this.overlay.parentNode === this.container) this.container.removeChild(this.overlay);
  }
}
