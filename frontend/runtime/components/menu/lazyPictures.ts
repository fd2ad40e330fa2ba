// Scene pictures of a long strip or list, fetched only as their entry comes near sight: a tour of
// hundreds of scenes would otherwise queue every picture ahead of the panorama being opened.
import { cssUrl } from '../sanitize';

export class LazyPictures {
  private readonly observer: IntersectionObserver | null;
  private readonly pending = new Map<Element, string>();

  /** `root` is the scrolling element the entries sit in; `margin` how far ahead of sight to fetch. */
  constructor(root: HTMLElement, margin = '200px') {
    this.observer =
      typeof IntersectionObserver === 'function'
        ? new IntersectionObserver((entries) => this.reveal(entries), { root, rootMargin: margin })
        : null;
  }

  /** Shows `address` as the background of `el` once it is near sight (at once without an observer). */
  set(el: HTMLElement, address: string): void {
    if (!this.observer) {
      el.style.backgroundImage = cssUrl(address);
      return;
    }
    this.pending.set(el, address);
    this.observer.observe(el);
  }

  dispose(): void {
    this.observer?.disconnect();
    this.pending.clear();
  }

  private reveal(entries: IntersectionObserverEntry[]): void {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      const address = this.pending.get(entry.target);
      this.observer?.unobserve(entry.target);
      this.pending.delete(entry.target);
      if (address !== undefined) (entry.target as HTMLElement).style.backgroundImage = cssUrl(address);
    }
  }
}
