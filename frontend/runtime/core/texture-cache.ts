/**
 * A least-recently-used cache of panorama textures keyed by URL. Two loads of one URL at once
 * share one request, and an entry that is pinned (on screen, or the preview being shown) is never
 * evicted or disposed: the cache then holds more than its capacity until the pin is lifted.
 */
export class TextureCache<T> {
  private readonly entries = new Map<string, T>();
  private readonly inFlight = new Map<string, Promise<T>>();
  private readonly pins = new Map<string, number>();

  constructor(
    private capacity: number,
    private readonly load: (url: string) => Promise<T>,
    private readonly disposeValue: (value: T) => void,
  ) {}

  setCapacity(capacity: number): void {
    this.capacity = Math.max(1, Math.floor(capacity));
    this.evict();
  }

  getCapacity(): number {
    return this.capacity;
  }

  has(url: string): boolean {
    return this.entries.has(url);
  }

  /** Whether `value` is held by the cache (under any URL). */
  holds(value: T): boolean {
    for (const v of this.entries.values()) if (v === value) return true;
    return false;
  }

  keys(): string[] {
    return [...this.entries.keys()];
  }

  get size(): number {
    return this.entries.size;
  }

  /** The cached value, moved to the most-recently-used end; else one shared load. */
  get(url: string): Promise<T> {
    const hit = this.entries.get(url);
    if (hit !== undefined) {
      this.entries.delete(url);
      this.entries.set(url, hit);
      return Promise.resolve(hit);
    }
    const pending = this.inFlight.get(url);
    if (pending) return pending;
    const request = this.load(url).then(
      (value) => {
        this.inFlight.delete(url);
        this.entries.delete(url);
        this.entries.set(url, value);
        this.evict();
        return value;
      },
      (err: unknown) => {
        this.inFlight.delete(url);
        throw err;
      },
    );
    this.inFlight.set(url, request);
    return request;
  }

  /** Keeps `url` from eviction until the returned function is called (once). */
  pin(url: string): () => void {
    this.pins.set(url, (this.pins.get(url) ?? 0) + 1);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      const n = (this.pins.get(url) ?? 1) - 1;
      if (n <= 0) this.pins.delete(url);
      else this.pins.set(url, n);
      this.evict();
    };
  }

  isPinned(url: string): boolean {
    return this.pins.has(url);
  }

  clear(): void {
    for (const [url, value] of [...this.entries]) {
      if (this.pins.has(url)) continue;
      this.entries.delete(url);
      this.disposeValue(value);
    }
  }

  /** Drops the oldest unpinned entries down to capacity; the newest entry, about to be used, stays. */
  private evict(): void {
    if (this.entries.size <= this.capacity) return;
    const all = [...this.entries];
    const newest = all[all.length - 1][0];
    for (const [url, value] of all) {
      if (this.entries.size <= this.capacity) break;
      if (this.pins.has(url) || url === newest) continue;
      this.entries.delete(url);
      this.disposeValue(value);
    }
  }
}
